#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "core/platform.h"
#include "platform/linux/linux_window.h"

namespace zul::linux_backend {

// Whether the Wayland compositor this session names offers wlr-layer-shell; asked before GTK
// opens its display, so a compositor without it still gets the X11 backend under XWayland.
bool compositor_offers_layer_shell();

// Makes `window` (not yet shown) a layer-shell surface: the overlay layer, anchored to the
// right edge from top to bottom, no exclusive zone of its own, no keyboard until opened.
void make_layer_surface(GtkWindow* window);

// The panel as a layer-shell surface. The compositor places it: the anchors dock it to the right
// edge of the output, its height is the output's less what other surfaces reserve, and only the
// width is the panel's to ask for. Drawing and everything that is not placement is the GTK
// window's, shared with X11.
class LayerPanelWindow final : public PanelWindow {
 public:
  LayerPanelWindow(GtkWindow* window, GtkPanelWindow& drawn);
  LayerPanelWindow(const LayerPanelWindow&) = delete;
  LayerPanelWindow& operator=(const LayerPanelWindow&) = delete;

  Result<std::optional<MonitorInfo>> current_monitor() override;
  Result<std::optional<MonitorInfo>> primary_monitor() override;
  Status set_inner_size(uint32_t width, uint32_t height) override;
  Status set_position(int32_t x, int32_t y) override;
  Status set_resizable(bool resizable) override;
  Status set_backdrop(std::optional<Tint> tint) override { return drawn_.set_backdrop(tint); }
  Status set_rounded_corners(bool rounded) override { return drawn_.set_rounded_corners(rounded); }
  Status remove_border_line() override { return drawn_.remove_border_line(); }
  Status focus() override;
  Status give_back_focus() override;
  Status begin_resize_drag(ResizeEdge edge) override;
  Result<bool> set_capture_excluded(bool excluded) override { return drawn_.set_capture_excluded(excluded); }
  void show_collapsed(bool collapsed) override;
  bool show_handle(const HandleLook& look) override { return drawn_.show_handle(look); }

 private:
  int scale() const;
  static gboolean on_drag_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean on_drag_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
  void end_drag_at(GtkWidget* view, double x);

  GtkWindow* window_;
  GtkPanelWindow& drawn_;
  bool resizable_ = false;
  int width_ = 0;  // application pixels
  // A resize drag of the west edge, from the page's press until the button is let go.
  bool dragging_ = false;
  GtkWidget* drag_view_ = nullptr;
};

}  // namespace zul::linux_backend
