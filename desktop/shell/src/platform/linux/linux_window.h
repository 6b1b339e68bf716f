#pragma once

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <optional>

#include "core/panel_window.h"
#include "core/platform.h"

namespace zul::linux_backend {

// The panel's GTK window. GTK on X11 works in application pixels; the core speaks physical
// pixels, so sizes and positions are divided by the monitor's (integer) scale here.
class GtkPanelWindow final : public PanelWindow {
 public:
  explicit GtkPanelWindow(GtkWindow* window);
  ~GtkPanelWindow() override;
  GtkPanelWindow(const GtkPanelWindow&) = delete;
  GtkPanelWindow& operator=(const GtkPanelWindow&) = delete;

  // What a click on the handle's strip outside the drawn bar does (see `catcher_`).
  void on_strip_click(std::function<void()> action) { strip_click_ = std::move(action); }

  Result<std::optional<MonitorInfo>> current_monitor() override;
  Result<std::optional<MonitorInfo>> primary_monitor() override;
  Status set_inner_size(uint32_t width, uint32_t height) override;
  Status set_position(int32_t x, int32_t y) override;
  Status set_resizable(bool resizable) override;
  Status set_backdrop(std::optional<Tint> tint) override;
  Status set_rounded_corners(bool rounded) override;
  Status remove_border_line() override;
  Status focus() override;
  Status give_back_focus() override;
  Status begin_resize_drag(ResizeEdge edge) override;
  Result<bool> set_capture_excluded(bool excluded) override;
  void show_collapsed(bool collapsed) override;
  bool show_handle(const HandleLook& look) override;

 private:
  int scale() const;
  void apply_size_hints();
  static gboolean on_draw(GtkWidget* widget, cairo_t* cairo, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_crossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean on_pulse(gpointer self);
  // Draws the pulse's next step when it begins, `seconds` into the pulse now.
  void schedule_pulse_step(double seconds);
  static void on_composited(GdkScreen* screen, gpointer self);
  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  bool composited() const;
  bool hovered() const { return pointer_in_window_ || pointer_in_catcher_; }
  // Without a compositor the window's opaque background is the tint: what the X server shows of a
  // grown window before anything is drawn in it. With one, nothing.
  void apply_window_background();
  void update_catcher();
  // Without a compositor the opening window stays cut away to nothing until the page has drawn at
  // its new size: the X server would show its undrawn part (black, then a flat tint) meanwhile.
  void start_veil_round();
  void start_settling();
  void end_settling();
  static gboolean on_settle_timeout(gpointer self);
  void lift_veil();
  static void on_veil_round(GObject* view, GAsyncResult* result, gpointer round);
  static gboolean on_veil_timeout(gpointer self);
  void hand_click_to_page(int root_x, int root_y, guint32 time);
  static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  void draw_handle(cairo_t* cairo) const;
  void draw_handle_at(cairo_t* cairo, double seconds) const;
  // Where the bar stands in the window, in application pixels.
  cairo_rectangle_int_t handle_area() const;
  void handle_changed();

  // Where the last placement put the window, until the window manager has it there.
  struct Target {
    int x;
    int y;
    int retries;
  };
  std::optional<Target> target_;

  // The X window that had the keyboard when the panel last took it.
  std::optional<unsigned long> previous_focus_;

  GtkWindow* window_;
  bool resizable_ = true;
  std::optional<Tint> tint_;
  int width_ = static_cast<int>(WindowSettings::initial_width);
  int height_ = static_cast<int>(WindowSettings::initial_height);

  bool collapsed_ = false;
  bool pointer_in_window_ = false;
  // Without a compositor X cuts the window, and with it its input, to the bar's shape. An
  // invisible input-only window over the rest of the strip takes those clicks and hovers instead.
  unsigned long catcher_ = 0;
  bool catcher_mapped_ = false;
  bool pointer_in_catcher_ = false;
  bool pressed_in_catcher_ = false;
  // A press on the catcher while the opening window was veiled: the page's, handed on at release.
  bool held_for_page_ = false;
  struct PendingClick {
    int x;
    int y;
    guint32 time;
  };
  std::optional<PendingClick> pending_click_;
  // Unveiled, the window manager's frame has yet to take the window's shape (see start_settling).
  bool settling_ = false;
  unsigned long frame_ = 0;
  int shape_event_base_ = 0;
  guint settle_timeout_ = 0;
  std::function<void()> strip_click_;

  bool veiled_ = false;
  unsigned veil_round_ = 0;
  guint veil_timeout_ = 0;
  HandleLook handle_;
  guint pulse_timer_ = 0;
  gint64 pulse_start_ = 0;
  // The levels of the pulse drawn so far with a compositor (the bar and its glow), kept
  // until the look changes.
  std::array<cairo_surface_t*, HANDLE_PULSE_LEVELS> pulse_frames_{};
  // Keeps GTK's tooltip windows on the monitor (see on_tooltip_query).
  gulong tooltip_hook_ = 0;
};

}  // namespace zul::linux_backend
