#include "platform/linux/linux_window.h"

#include <webkit2/webkit2.h>

#include <algorithm>

namespace zul::linux_backend {
namespace {

constexpr int MOVE_RETRIES = 3;

GdkWindowEdge gdk_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::north:
      return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::south:
      return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::east:
      return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::west:
      return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::north_east:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::north_west:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::south_east:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeEdge::south_west:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_WEST;
}

MonitorInfo describe(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  MonitorInfo info;
  info.scale = scale;
  info.work_area = {area.x * scale, area.y * scale, static_cast<uint32_t>(std::max(0, area.width * scale)),
                    static_cast<uint32_t>(std::max(0, area.height * scale))};
  return info;
}

}  // namespace

GtkPanelWindow::GtkPanelWindow(GtkWindow* window) : window_(window) {
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
}

Result<std::optional<MonitorInfo>> GtkPanelWindow::current_monitor() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr) return std::optional<MonitorInfo>{};
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window_)), native);
  if (monitor == nullptr) return std::optional<MonitorInfo>{};
  return std::optional<MonitorInfo>(describe(monitor));
}

Result<std::optional<MonitorInfo>> GtkPanelWindow::primary_monitor() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return std::optional<MonitorInfo>{};
  return std::optional<MonitorInfo>(describe(monitor));
}

int GtkPanelWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

Status GtkPanelWindow::set_inner_size(uint32_t width, uint32_t height) {
  width_ = std::max(1, static_cast<int>(width) / scale());
  height_ = std::max(1, static_cast<int>(height) / scale());
  apply_size_hints();
  gtk_window_resize(window_, width_, height_);
  return success();
}

Status GtkPanelWindow::set_position(int32_t x, int32_t y) {
  target_ = Target{x / scale(), y / scale(), MOVE_RETRIES};
  gtk_window_move(window_, target_->x, target_->y);
  return success();
}

// While a shrinking window still has its old width, the window manager keeps it on screen by
// pulling it left; once the new width is in place, the move is repeated so the panel lands
// on the edge after all.
gboolean GtkPanelWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  if (!self->target_ || event->width != self->width_) return FALSE;
  Target& target = *self->target_;
  if ((event->x == target.x && event->y == target.y) || target.retries == 0) {
    self->target_.reset();
    return FALSE;
  }
  --target.retries;
  gtk_window_move(self->window_, target.x, target.y);
  return FALSE;
}

// A fixed-size window gets equal minimum and maximum hints; GTK's own non-resizable mode
// would pin the window to its size request and ignore the placement.
void GtkPanelWindow::apply_size_hints() {
  GdkGeometry hints{};
  hints.min_width = resizable_ ? static_cast<int>(WindowSettings::minimum_width) : width_;
  hints.min_height = resizable_ ? static_cast<int>(WindowSettings::minimum_height) : height_;
  hints.max_width = resizable_ ? G_MAXSHORT : width_;
  hints.max_height = resizable_ ? G_MAXSHORT : height_;
  gtk_window_set_geometry_hints(window_, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

Status GtkPanelWindow::set_resizable(bool resizable) {
  resizable_ = resizable;
  apply_size_hints();
  return success();
}

Status GtkPanelWindow::set_backdrop(std::optional<Tint> tint) {
  tint_ = tint;
  // Without a compositor nothing shows through a transparent page: the page then stands on
  // the opaque tint itself, since it paints over the window's own background.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_));
  if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(child)) != FALSE;
    GdkRGBA background{0, 0, 0, 0};
    if (tint && !composited) background = {tint->red / 255.0, tint->green / 255.0, tint->blue / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(child), &background);
  }
  gtk_widget_queue_draw(GTK_WIDGET(window_));
  return success();
}

// X11 has no corner or border attributes for a window; the page draws its own edges.
Status GtkPanelWindow::set_rounded_corners(bool) { return success(); }
Status GtkPanelWindow::remove_border_line() { return success(); }

Status GtkPanelWindow::focus() {
  gtk_window_present(window_);
  return success();
}

// X11 has no way to keep a window out of screen capture: say so rather than pretend.
Result<bool> GtkPanelWindow::set_capture_excluded(bool excluded) {
  if (gtk_widget_get_window(GTK_WIDGET(window_)) == nullptr) return fail("the panel window has no native window yet");
  return !excluded;
}

Status GtkPanelWindow::begin_resize_drag(ResizeEdge edge) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
  int x = 0;
  int y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  gtk_window_begin_resize_drag(window_, gdk_edge(edge), 1, x, y, GDK_CURRENT_TIME);
  return success();
}

gboolean GtkPanelWindow::on_draw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(widget)) != FALSE;
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  if (self->tint_) {
    const Tint& tint = *self->tint_;
    // Without a compositor translucency would show garbage: paint the tint opaque.
    cairo_set_source_rgba(cairo, tint.red / 255.0, tint.green / 255.0, tint.blue / 255.0,
                          composited ? tint.alpha / 255.0 : 1.0);
  } else {
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  }
  cairo_paint(cairo);
  return FALSE;
}

}  // namespace zul::linux_backend
