#include "platform/linux/linux_layer_shell.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/panel_window.h"

namespace zul::linux_backend {
namespace {

void on_global(void* found, wl_registry* /*registry*/, uint32_t /*name*/, const char* interface, uint32_t /*version*/) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(found) = true;
}

void on_global_remove(void* /*found*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

constexpr wl_registry_listener REGISTRY_LISTENER{on_global, on_global_remove};

MonitorInfo describe(GdkMonitor* monitor) {
  // The compositor keeps the panel clear of what other surfaces reserve: GDK's work area on
  // Wayland is the whole output, which is what the anchors start from.
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  MonitorInfo info;
  info.scale = scale;
  info.work_area = {area.x * scale, area.y * scale, static_cast<uint32_t>(std::max(0, area.width * scale)),
                    static_cast<uint32_t>(std::max(0, area.height * scale))};
  return info;
}

bool moves_west_edge(ResizeEdge edge) {
  return edge == ResizeEdge::west || edge == ResizeEdge::north_west || edge == ResizeEdge::south_west;
}

}  // namespace

bool compositor_offers_layer_shell() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  bool found = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &REGISTRY_LISTENER, &found);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && found;
}

void make_layer_surface(GtkWindow* window) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "zul-desktop");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, FALSE);
  // Zero: nothing is reserved for the panel, and it stays clear of what others reserve.
  gtk_layer_set_exclusive_zone(window, 0);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  // No output named: the compositor's choice is its focused output, the one the user is at.
  gtk_layer_set_monitor(window, nullptr);
}

LayerPanelWindow::LayerPanelWindow(GtkWindow* window, GtkPanelWindow& drawn) : window_(window), drawn_(drawn) {}

int LayerPanelWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

Result<std::optional<MonitorInfo>> LayerPanelWindow::current_monitor() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr) return std::optional<MonitorInfo>{};
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window_)), native);
  if (monitor == nullptr) return std::optional<MonitorInfo>{};
  return std::optional<MonitorInfo>(describe(monitor));
}

Result<std::optional<MonitorInfo>> LayerPanelWindow::primary_monitor() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Wayland names no primary output: the first one stands in.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::optional<MonitorInfo>{};
  return std::optional<MonitorInfo>(describe(monitor));
}

Status LayerPanelWindow::set_inner_size(uint32_t width, uint32_t /*height*/) {
  width_ = std::max(1, static_cast<int>(width) / scale());
  // The height is the anchors'; the request only says how narrow the window may be.
  gtk_widget_set_size_request(GTK_WIDGET(window_), width_, -1);
  gtk_window_resize(window_, width_, 1);
  return success();
}

// The anchors hold the window at the right edge; there is no position to ask for.
Status LayerPanelWindow::set_position(int32_t /*x*/, int32_t /*y*/) { return success(); }

Status LayerPanelWindow::set_resizable(bool resizable) {
  resizable_ = resizable;
  if (!resizable) dragging_ = false;
  return success();
}

Status LayerPanelWindow::focus() {
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  gtk_window_present(window_);
  return success();
}

// Without the keyboard the compositor hands it back to the window the user was in.
Status LayerPanelWindow::give_back_focus() {
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  return success();
}

void LayerPanelWindow::show_collapsed(bool collapsed) {
  drawn_.show_collapsed(collapsed);
  // The open panel takes the keyboard when clicked; the handle never does.
  gtk_layer_set_keyboard_mode(window_,
                              collapsed ? GTK_LAYER_SHELL_KEYBOARD_MODE_NONE : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

// A layer surface has no resize drag of the compositor's: the panel takes the new width itself
// when the button that started the drag is let go. Only the west edge is free to move.
//
// The width is not changed while the button is held: the pointer's positions are the surface's
// own, and compositors differ in which left edge they measure from once the surface has moved
// under a held button (sway keeps the edge of the press, others the current one). A surface that
// holds still is measured alike by all of them.
Status LayerPanelWindow::begin_resize_drag(ResizeEdge edge) {
  if (!resizable_) return fail("the panel is not resizable now");
  if (!moves_west_edge(edge)) return fail("the compositor holds this edge of the panel");
  // The page's view has the pointer: its events are looked at before the view's own handlers.
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window_));
  if (view == nullptr) return fail("the panel has no page to drag from");
  if (drag_view_ != view) {
    drag_view_ = view;
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_drag_release), this);
  }
  dragging_ = true;
  return success();
}

// The pointer's x is from the window's left edge: left of it (negative) widens the window, to
// at most the output's width.
void LayerPanelWindow::end_drag_at(GtkWidget* view, double x) {
  dragging_ = false;
  const int width = gtk_widget_get_allocated_width(view) - static_cast<int>(std::lround(x));
  int most = G_MAXSHORT;
  if (GdkWindow* native = gtk_widget_get_window(view)) {
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(view), native)) {
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      most = area.width;
    }
  }
  const int wanted = std::clamp(width, static_cast<int>(WindowSettings::minimum_width), most);
  if (wanted != width_) (void)set_inner_size(static_cast<uint32_t>(wanted * scale()), 0);
}

gboolean LayerPanelWindow::on_drag_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<LayerPanelWindow*>(data);
  if (!self->dragging_) return FALSE;
  if ((event->state & GDK_BUTTON1_MASK) == 0) {  // the release went elsewhere: the drag ends here
    self->end_drag_at(widget, event->x);
    return FALSE;
  }
  return TRUE;  // the page sees no hover while the edge is dragged
}

gboolean LayerPanelWindow::on_drag_release(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<LayerPanelWindow*>(data);
  if (!self->dragging_ || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  self->end_drag_at(widget, event->x);
  return TRUE;
}

}  // namespace zul::linux_backend
