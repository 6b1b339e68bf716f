#include "platform/linux/linux_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Xlib names a macro Status, which hides the core's own.
#undef Status

namespace zul::linux_backend {
namespace {

constexpr int PLACEMENT_RETRIES = 3;
// A page that does not answer is shown as it stands after this long.
constexpr guint VEIL_LIMIT_MS = 1000;
// The window manager follows the window's shape with its frame's at once; this long at most.
constexpr guint FRAME_SHAPE_LIMIT_MS = 500;
// Resolves once the page has drawn a frame at the view's present size: the frame before the
// second animation frame has been painted and handed over.
constexpr const char* DRAWN_SCRIPT =
    "await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));";

struct VeilRound {
  zul::linux_backend::GtkPanelWindow* window;
  unsigned round;
};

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

// Fills `area` (logical pixels) of an X window with one colour, outside GTK's drawing cycle.
void fill_solid(GdkWindow* window, const cairo_rectangle_int_t& area, HandleRgb colour) {
  GdkVisual* visual = gdk_window_get_visual(window);
  const auto part = [](uint8_t value, guint32 mask, int shift, int precision) {
    return (static_cast<unsigned long>(value) >> (8 - std::min(precision, 8)) << shift) & mask;
  };
  guint32 mask = 0;
  int shift = 0;
  int precision = 0;
  gdk_visual_get_red_pixel_details(visual, &mask, &shift, &precision);
  unsigned long pixel = part(colour.red, mask, shift, precision);
  gdk_visual_get_green_pixel_details(visual, &mask, &shift, &precision);
  pixel |= part(colour.green, mask, shift, precision);
  gdk_visual_get_blue_pixel_details(visual, &mask, &shift, &precision);
  pixel |= part(colour.blue, mask, shift, precision);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  const int scale = gdk_window_get_scale_factor(window);
  XGCValues values{};
  values.foreground = pixel;
  GC gc = XCreateGC(display, xid, GCForeground, &values);
  XFillRectangle(display, xid, gc, area.x * scale, area.y * scale, static_cast<unsigned>(area.width * scale),
                 static_cast<unsigned>(area.height * scale));
  XFreeGC(display, gc);
  XFlush(display);
}

// Puts `frame`, drawn for `box` (logical pixels), in place on an X window in one step, so a
// compositor never shows a half-drawn frame.
void put_frame(GdkWindow* window, const cairo_rectangle_int_t& box, cairo_surface_t* frame) {
  const int scale = gdk_window_get_scale_factor(window);
  cairo_surface_t* target = cairo_xlib_surface_create(
      GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), GDK_VISUAL_XVISUAL(gdk_window_get_visual(window)),
      gdk_window_get_width(window) * scale, gdk_window_get_height(window) * scale);
  cairo_surface_set_device_scale(target, scale, scale);
  cairo_t* onto = cairo_create(target);
  cairo_set_operator(onto, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(onto, frame, box.x, box.y);
  cairo_rectangle(onto, box.x, box.y, box.width, box.height);
  cairo_fill(onto);
  cairo_destroy(onto);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  XFlush(GDK_WINDOW_XDISPLAY(window));
}

// A bar rounded on its left, its corners `across` wide and `along` tall: the window's edge cuts
// it off on the right.
void bar_path(cairo_t* cairo, double x, double y, double width, double height, double across, double along) {
  across = std::min(across, width);
  along = std::min(along, height / 2);
  cairo_new_path(cairo);
  cairo_move_to(cairo, x + width, y);
  cairo_line_to(cairo, x + width, y + height);
  if (across <= 0 || along <= 0) {
    cairo_line_to(cairo, x, y + height);
    cairo_line_to(cairo, x, y);
  } else {
    for (const auto& [centre_y, from] : {std::pair{y + height - along, M_PI / 2}, std::pair{y + along, M_PI}}) {
      cairo_save(cairo);
      cairo_translate(cairo, x + across, centre_y);
      cairo_scale(cairo, across, along);
      cairo_arc(cairo, 0, 0, 1, from, from + M_PI / 2);
      cairo_restore(cairo);
    }
  }
  cairo_close_path(cairo);
}

// The bar's outline as whole device pixels, row by row: what X shows of the collapsed window
// without a compositor. At scale 2 and more a logical row would round each corner in steps of
// several pixels, which the bar drawn at device pixels does not follow.
cairo_region_t* bar_region(const cairo_rectangle_int_t& area, int scale) {
  cairo_region_t* shape = cairo_region_create();
  const int width = area.width * scale;
  const int height = area.height * scale;
  for (int row = 0; row < height; ++row) {
    const int inset = handle_row_inset(row, width, height, HANDLE_RADIUS * scale);
    const cairo_rectangle_int_t line{area.x * scale + inset, area.y * scale + row, width - inset, 1};
    cairo_region_union_rectangle(shape, &line);
  }
  return shape;
}

// A region as the rectangles an X shape request takes.
std::vector<XRectangle> x_rectangles(const cairo_region_t* region) {
  const int count = cairo_region_num_rectangles(region);
  std::vector<XRectangle> parts;
  parts.reserve(static_cast<size_t>(count));
  for (int at = 0; at < count; ++at) {
    cairo_rectangle_int_t part;
    cairo_region_get_rectangle(region, at, &part);
    parts.push_back({static_cast<short>(part.x), static_cast<short>(part.y), static_cast<unsigned short>(part.width),
                     static_cast<unsigned short>(part.height)});
  }
  return parts;
}

// Cuts an X window to `shape` (device pixels; none: the whole window). GTK's own shaping takes
// logical pixels, too coarse for the bar's corners at a scale above 1.
void set_shape(GdkWindow* window, const cairo_region_t* shape) {
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  if (shape == nullptr) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  auto parts = x_rectangles(shape);
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, parts.data(), static_cast<int>(parts.size()), ShapeSet,
                          Unsorted);
}

// A colour as a pixel of `visual`, opaque where the visual has an alpha channel.
unsigned long opaque_pixel(GdkVisual* visual, const Tint& tint) {
  const auto channel = [](uint8_t value, guint32 mask, int shift, int precision) {
    return (static_cast<unsigned long>(value) >> (8 - std::min(8, precision)) << shift) & mask;
  };
  guint32 red_mask = 0, green_mask = 0, blue_mask = 0;
  int red_shift = 0, green_shift = 0, blue_shift = 0, red_bits = 0, green_bits = 0, blue_bits = 0;
  gdk_visual_get_red_pixel_details(visual, &red_mask, &red_shift, &red_bits);
  gdk_visual_get_green_pixel_details(visual, &green_mask, &green_shift, &green_bits);
  gdk_visual_get_blue_pixel_details(visual, &blue_mask, &blue_shift, &blue_bits);
  unsigned long pixel = channel(tint.red, red_mask, red_shift, red_bits) |
                        channel(tint.green, green_mask, green_shift, green_bits) |
                        channel(tint.blue, blue_mask, blue_shift, blue_bits);
  if (gdk_visual_get_depth(visual) == 32)
    pixel |= 0xffffffffUL & ~static_cast<unsigned long>(red_mask | green_mask | blue_mask);
  return pixel;
}

bool window_manager_activates(GdkScreen* screen) {
  return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")) != FALSE;
}

// The window that has the keyboard: the window manager's active window where one keeps that
// record, else the X server's focus.
::Window active_window(GdkScreen* screen) {
  Display* display = GDK_SCREEN_XDISPLAY(screen);
  if (window_manager_activates(screen)) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    ::Window active = None;
    if (XGetWindowProperty(display, GDK_SCREEN_XSCREEN(screen)->root,
                           gdk_x11_get_xatom_by_name_for_display(gdk_screen_get_display(screen), "_NET_ACTIVE_WINDOW"),
                           0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
        data != nullptr) {
      if (type == XA_WINDOW && format == 32 && count == 1) active = *reinterpret_cast<::Window*>(data);
      XFree(data);
    }
    return active;
  }
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == PointerRoot ? None : focus;
}

// A window that is still there and shown can take the keyboard back.
bool viewable(GdkDisplay* display, ::Window window) {
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes{};
  const int found = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), window, &attributes);
  return gdk_x11_display_error_trap_pop(display) == 0 && found != 0 && attributes.map_state == IsViewable;
}

// GTK leaves a tooltip that runs past the screen's right edge where it is when the pointer goes
// from one tooltip to the next (from the settings button to the Pause button). Once the window
// has its size it is moved back onto its monitor: when GTK sizes it, before the X server shows it
// there, and when the X server reports a place or size GTK did not size it for.
void keep_on_monitor(GtkWidget* tooltip, int x, int y, int width) {
  GdkWindow* native = gtk_widget_get_window(tooltip);
  GdkMonitor* monitor =
      native != nullptr ? gdk_display_get_monitor_at_window(gtk_widget_get_display(tooltip), native) : nullptr;
  if (monitor == nullptr) return;
  GdkRectangle screen;
  gdk_monitor_get_geometry(monitor, &screen);
  const int kept = std::clamp(x, screen.x, std::max(screen.x, screen.x + screen.width - width));
  if (kept != x) gdk_window_move(native, kept, y);
}

void on_tooltip_allocated(GtkWidget* tooltip, GdkRectangle* allocation, gpointer) {
  GdkWindow* native = gtk_widget_get_window(tooltip);
  if (native == nullptr) return;
  int x = 0;
  int y = 0;
  gdk_window_get_position(native, &x, &y);
  keep_on_monitor(tooltip, x, y, allocation->width);
}

gboolean on_tooltip_configured(GtkWidget* tooltip, GdkEventConfigure* event, gpointer) {
  keep_on_monitor(tooltip, event->x, event->y, event->width);
  return FALSE;
}

// Tooltip windows are GTK's own, made when the first tooltip is asked for: each one is watched
// from then on.
gboolean on_tooltip_query(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* each = windows; each != nullptr; each = each->next) {
    auto* window = GTK_WINDOW(each->data);
    if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP ||
        g_object_get_data(G_OBJECT(window), "zul-kept-on-monitor") != nullptr) {
      continue;
    }
    g_object_set_data(G_OBJECT(window), "zul-kept-on-monitor", GINT_TO_POINTER(1));
    g_signal_connect_after(window, "size-allocate", G_CALLBACK(on_tooltip_allocated), nullptr);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_tooltip_configured), nullptr);
  }
  g_list_free(windows);
  return TRUE;
}

}  // namespace

GtkPanelWindow::GtkPanelWindow(GtkWindow* window) : window_(window) {
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "enter-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "composited-changed", G_CALLBACK(on_composited), this);
  // Collapsing asks for the narrow size before the window manager grants it: the bar's shape is
  // measured again once the window has its new size.
  g_signal_connect(window_, "size-allocate", G_CALLBACK(on_size_allocate), this);
  gdk_window_add_filter(nullptr, on_x_event, this);
  tooltip_hook_ = g_signal_add_emission_hook(g_signal_lookup("query-tooltip", GTK_TYPE_WIDGET), 0, on_tooltip_query,
                                             nullptr, nullptr);
}

GtkPanelWindow::~GtkPanelWindow() {
  gdk_window_remove_filter(nullptr, on_x_event, this);
  g_signal_remove_emission_hook(g_signal_lookup("query-tooltip", GTK_TYPE_WIDGET), tooltip_hook_);
  if (veil_timeout_ != 0) g_source_remove(veil_timeout_);
  if (settle_timeout_ != 0) g_source_remove(settle_timeout_);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (catcher_ != 0 && GDK_IS_X11_DISPLAY(display)) XDestroyWindow(GDK_DISPLAY_XDISPLAY(display), catcher_);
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
  target_ = Target{x / scale(), y / scale(), PLACEMENT_RETRIES};
  gtk_window_move(window_, target_->x, target_->y);
  if (veiled_) update_catcher();
  return success();
}

// The window manager may answer a placement late or only in part, so the window is checked
// against it until it matches:
// - while a shrinking window still has its old width, the window manager keeps it on screen by
//   pulling it left; the move is repeated once the new width is in place;
// - a size asked for while the window manager had not yet answered the one before can be lost:
//   GTK compares the new size with the allocation it knows, which is still the old one, and asks
//   for nothing when they agree. When the earlier size then arrives, the panel keeps the wrong
//   width (wide left open after a switch back to a normal place). The size is asked for again,
//   straight from the native window, so GTK's record of what it asked for cannot hide it.
gboolean GtkPanelWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  if (self->collapsed_ || self->veiled_) self->update_catcher();
  if (!self->target_) return FALSE;
  Target& target = *self->target_;
  const bool sized = event->width == self->width_ && event->height == self->height_;
  if ((sized && event->x == target.x && event->y == target.y) || target.retries == 0) {
    self->target_.reset();
    return FALSE;
  }
  --target.retries;
  if (sized) {
    gtk_window_move(self->window_, target.x, target.y);
  } else if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(self->window_))) {
    gdk_window_move_resize(native, target.x, target.y, self->width_, self->height_);
  }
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
  apply_window_background();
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

// A window that grows is shown by the X server at once, its new part in the window's background,
// long before the page has drawn there (the first opening lays the whole panel out). Without a
// compositor that background is the tint the page stands on, not black.
void GtkPanelWindow::apply_window_background() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return;
  Display* xdisplay = GDK_WINDOW_XDISPLAY(native);
  if (tint_ && !composited()) {
    XSetWindowBackground(xdisplay, GDK_WINDOW_XID(native), opaque_pixel(gdk_window_get_visual(native), *tint_));
  } else {
    XSetWindowBackgroundPixmap(xdisplay, GDK_WINDOW_XID(native), None);
  }
}

// X11 has no corner or border attributes for a window; the page draws its own edges.
Status GtkPanelWindow::set_rounded_corners(bool) { return success(); }
Status GtkPanelWindow::remove_border_line() { return success(); }

Status GtkPanelWindow::focus() {
  // With the X server's own time a window manager that guards against focus stealing takes the
  // opening (by hotkey as much as by click) for the user's, and the page gets the keyboard.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    // Where the keyboard was, so that collapsing can give it back.
    const ::Window holder = active_window(gtk_widget_get_screen(GTK_WIDGET(window_)));
    if (holder != None && holder != GDK_WINDOW_XID(native)) previous_focus_ = holder;
    gtk_window_present_with_time(window_, gdk_x11_get_server_time(native));
  } else {
    gtk_window_present(window_);
  }
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_))) gtk_widget_grab_focus(child);
  return success();
}

Status GtkPanelWindow::give_back_focus() {
  const auto previous = previous_focus_;
  previous_focus_.reset();
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!previous || native == nullptr || !GDK_IS_X11_WINDOW(native)) return success();
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  GdkDisplay* display = gdk_screen_get_display(screen);
  // The user has gone on to another window meanwhile, or the one before is gone: leave it be.
  if (active_window(screen) != GDK_WINDOW_XID(native) || !viewable(display, *previous)) return success();
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  if (window_manager_activates(screen)) {
    // Asked as a pager would (source 2): the user's own wish, which no focus-stealing guard refuses.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *previous;
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = static_cast<long>(gdk_x11_get_server_time(native));
    event.xclient.data.l[2] = static_cast<long>(GDK_WINDOW_XID(native));
    XSendEvent(xdisplay, GDK_SCREEN_XSCREEN(screen)->root, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
  } else {
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(xdisplay, *previous, RevertToPointerRoot, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  XFlush(xdisplay);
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

// While collapsed the window shows only the handle, drawn here: a software-painted page would
// repaint in full for every frame of the pulse. The page's view stays in place underneath and
// takes the clicks; told that the shell draws the handle, it stops drawing its own.
void GtkPanelWindow::show_collapsed(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  pointer_in_window_ = false;
  pointer_in_catcher_ = false;
  pressed_in_catcher_ = false;
  held_for_page_ = false;
  pending_click_.reset();
  end_settling();
  if (collapsed || composited()) {
    lift_veil();
    return;
  }
  // The rounds start once the window has its open size (see on_size_allocate).
  veiled_ = true;
  ++veil_round_;
  if (veil_timeout_ == 0) veil_timeout_ = g_timeout_add(VEIL_LIMIT_MS, on_veil_timeout, this);
  handle_changed();
}

bool GtkPanelWindow::show_handle(const HandleLook& look) {
  handle_ = look;
  handle_changed();
  return true;
}

bool GtkPanelWindow::composited() const {
  return gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_))) != FALSE;
}

cairo_rectangle_int_t GtkPanelWindow::handle_area() const {
  const auto size = handle_size(handle_, hovered());
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(window_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(window_));
  return {width - size.width, (height - size.height) / 2, size.width, size.height};
}

void GtkPanelWindow::handle_changed() {
  for (cairo_surface_t*& frame : pulse_frames_) {
    if (frame != nullptr) cairo_surface_destroy(frame);
    frame = nullptr;
  }
  const bool moving = collapsed_ && handle_.pulse && handle_.animate;
  if (moving && pulse_timer_ == 0) {
    pulse_start_ = g_get_monotonic_time();
    schedule_pulse_step(0);
  } else if (!moving && pulse_timer_ != 0) {
    g_source_remove(pulse_timer_);
    pulse_timer_ = 0;
  }
  // Without a compositor nothing behind the window shows through: the window is cut to the bar,
  // so the rest of the screen edge stays the desktop's.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    if (veiled_) {
      cairo_region_t* nothing = cairo_region_create();
      set_shape(native, nothing);
      cairo_region_destroy(nothing);
    } else if (collapsed_ && !composited()) {
      cairo_region_t* shape = bar_region(handle_area(), scale());
      set_shape(native, shape);
      cairo_region_destroy(shape);
    } else {
      set_shape(native, nullptr);
    }
  }
  update_catcher();
  gtk_widget_set_tooltip_text(GTK_WIDGET(window_),
                              collapsed_ && !handle_.tooltip.empty() ? handle_.tooltip.c_str() : nullptr);
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(window_)); accessible && collapsed_) {
    atk_object_set_name(accessible, handle_.label.c_str());
  }
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void GtkPanelWindow::draw_handle(cairo_t* cairo) const {
  draw_handle_at(cairo, static_cast<double>(g_get_monotonic_time() - pulse_start_) / G_USEC_PER_SEC);
}

void GtkPanelWindow::draw_handle_at(cairo_t* cairo, double seconds) const {
  const double opacity = handle_opacity(handle_, seconds);
  const auto area = handle_area();
  const double red = handle_.red / 255.0;
  const double green = handle_.green / 255.0;
  const double blue = handle_.blue / 255.0;
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  if (!composited()) {
    // Nothing blends with the desktop here: the fade goes toward white, the bar stays solid. The
    // window is cut to the bar's outline, so the whole bar's box is filled: an edge drawn smooth
    // would blend with black where X shows it.
    const auto solid = handle_solid_colour(handle_, seconds);
    cairo_set_source_rgb(cairo, solid.red / 255.0, solid.green / 255.0, solid.blue / 255.0);
    cairo_rectangle(cairo, area.x, area.y, area.width, area.height);
    cairo_fill(cairo);
    return;
  }
  if (handle_.glow) {
    // Layers that widen step by step add up to a soft halo that thins out over its reach; left
    // of the bar they widen less, to fade out inside the window.
    constexpr double LAYER_ALPHA = 0.055;
    for (int reach = HANDLE_GLOW; reach >= 1; --reach) {
      const double side = handle_glow_side(reach, area.x);
      cairo_set_source_rgba(cairo, red, green, blue, LAYER_ALPHA * opacity);
      bar_path(cairo, area.x - side, area.y - reach, area.width + 2 * side, area.height + 2 * reach,
               HANDLE_RADIUS + side, HANDLE_RADIUS + reach);
      cairo_fill(cairo);
    }
  }
  cairo_set_source_rgba(cairo, red, green, blue, opacity);
  bar_path(cairo, area.x, area.y, area.width, area.height, HANDLE_RADIUS, HANDLE_RADIUS);
  cairo_fill(cairo);
}

void GtkPanelWindow::schedule_pulse_step(double seconds) {
  const double wait = handle_pulse_step(seconds).until - seconds;
  // A millisecond past the change, so the step drawn is the new one.
  pulse_timer_ = g_timeout_add(static_cast<guint>(std::ceil(wait * 1000)) + 1, on_pulse, this);
}

gboolean GtkPanelWindow::on_pulse(gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  const double seconds = static_cast<double>(g_get_monotonic_time() - self->pulse_start_) / G_USEC_PER_SEC;
  const auto area = self->handle_area();
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(self->window_));
  // A step of the pulse is drawn straight onto the X window, at a fraction of the cost of a frame
  // of GTK's drawing cycle; an expose still goes through `draw_handle`.
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    if (!self->composited()) {
      // The window is cut to the bar, which is one solid colour: one fill is the whole frame.
      fill_solid(native, area, handle_solid_colour(self->handle_, seconds));
    } else {
      // The bar and its glow over transparency: each level is drawn once, then kept.
      const cairo_rectangle_int_t box{area.x - HANDLE_GLOW, area.y - HANDLE_GLOW, area.width + 2 * HANDLE_GLOW,
                                      area.height + 2 * HANDLE_GLOW};
      const int level = handle_pulse_step(seconds).level;
      cairo_surface_t*& drawn = self->pulse_frames_[static_cast<size_t>(level)];
      if (drawn == nullptr) {
        drawn = gdk_window_create_similar_surface(native, CAIRO_CONTENT_COLOR_ALPHA, box.width, box.height);
        cairo_t* cairo = cairo_create(drawn);
        cairo_translate(cairo, -box.x, -box.y);
        self->draw_handle_at(cairo, seconds);
        cairo_destroy(cairo);
      }
      put_frame(native, box, drawn);
    }
  } else {
    gtk_widget_queue_draw_area(GTK_WIDGET(self->window_), area.x - HANDLE_GLOW, area.y - HANDLE_GLOW,
                               area.width + 2 * HANDLE_GLOW, area.height + 2 * HANDLE_GLOW);
  }
  self->schedule_pulse_step(seconds);
  return G_SOURCE_REMOVE;  // the next step has its own timeout
}

gboolean GtkPanelWindow::on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  if (!self->collapsed_) return FALSE;
  if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;  // between the window and the page inside it
  const bool was = self->hovered();
  self->pointer_in_window_ = event->type == GDK_ENTER_NOTIFY;
  if (self->hovered() != was) self->handle_changed();
  return FALSE;
}

void GtkPanelWindow::on_composited(GdkScreen*, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  // The page stands on the opaque tint only where nothing would show through it: a compositor
  // that comes (or goes) while the panel is open changes which.
  (void)self->set_backdrop(self->tint_);
  // The view keeps what it drew and lays each new frame over it, so the opaque margin would stay
  // until its next change of size: a size a pixel short and back again has it drawn afresh.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(self->window_));
  if (child != nullptr && !self->collapsed_ && gtk_widget_get_realized(child) != FALSE) {
    GtkAllocation whole;
    gtk_widget_get_allocation(child, &whole);
    if (whole.height > 1) {
      GtkAllocation shorter = whole;
      shorter.height -= 1;
      gtk_widget_size_allocate(child, &shorter);
      gtk_widget_queue_resize(child);
    }
  }
  if (self->veiled_ && self->composited()) {
    self->lift_veil();
    return;
  }
  self->handle_changed();
}

// Each new size starts a new round: only the round of the latest size lifts the veil.
void GtkPanelWindow::start_veil_round() {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_));
  if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) {
    lift_veil();
    return;
  }
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(child), DRAWN_SCRIPT, -1, nullptr, "zul-shell",
                                                 nullptr, nullptr, on_veil_round, new VeilRound{this, ++veil_round_});
}

void GtkPanelWindow::on_veil_round(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<VeilRound> round(static_cast<VeilRound*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  // A page that failed the script has still drawn what it could: the limit would show it anyway.
  if (error != nullptr) g_error_free(error);
  if (round->round == round->window->veil_round_) round->window->lift_veil();
}

gboolean GtkPanelWindow::on_veil_timeout(gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  self->veil_timeout_ = 0;
  self->lift_veil();
  return G_SOURCE_REMOVE;
}

void GtkPanelWindow::lift_veil() {
  if (veil_timeout_ != 0) {
    g_source_remove(veil_timeout_);
    veil_timeout_ = 0;
  }
  if (veiled_ && !collapsed_) start_settling();
  veiled_ = false;
  handle_changed();
  // A click held while the page drew reaches it now, where the page has laid itself out.
  if (pending_click_) {
    const PendingClick click = *pending_click_;
    pending_click_.reset();
    hand_click_to_page(click.x, click.y, click.time);
  }
}

// A window manager that frames the panel cuts its frame to the panel's shape when told the shape
// changed: until then a press on the unveiled panel would pass through the frame to the desktop.
// The catcher stays over the panel (handing its clicks on) until the frame is whole again.
void GtkPanelWindow::start_settling() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return;
  Display* xdisplay = GDK_WINDOW_XDISPLAY(native);
  int error_base = 0;
  if (XShapeQueryExtension(xdisplay, &shape_event_base_, &error_base) == False) return;
  ::Window root = None;
  ::Window parent = None;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(xdisplay, GDK_WINDOW_XID(native), &root, &parent, &children, &count) == 0) return;
  if (children != nullptr) XFree(children);
  if (parent == None || parent == root) return;  // not framed: the shape is the window's own
  frame_ = parent;
  XShapeSelectInput(xdisplay, frame_, ShapeNotifyMask);
  settling_ = true;
  if (settle_timeout_ == 0) settle_timeout_ = g_timeout_add(FRAME_SHAPE_LIMIT_MS, on_settle_timeout, this);
}

void GtkPanelWindow::end_settling() {
  if (settle_timeout_ != 0) {
    g_source_remove(settle_timeout_);
    settle_timeout_ = 0;
  }
  if (!settling_) return;
  settling_ = false;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (frame_ != 0 && GDK_IS_X11_DISPLAY(display)) XShapeSelectInput(GDK_DISPLAY_XDISPLAY(display), frame_, 0);
  frame_ = 0;
  if (!held_for_page_) update_catcher();
}

gboolean GtkPanelWindow::on_settle_timeout(gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  self->settle_timeout_ = 0;
  self->end_settling();
  return G_SOURCE_REMOVE;
}

// The catcher covers the strip where the window is cut away: the whole collapsed window less the
// bar, which the window keeps for itself (its hover, its tooltip). While the opening window is
// veiled it covers all of it, so a press there reaches the page rather than whatever lies behind.
// It stands above the window manager's windows, as the strip does.
void GtkPanelWindow::update_catcher() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  const bool strip = collapsed_ && !composited();
  const bool wanted = (strip || ((veiled_ || settling_) && !collapsed_) || held_for_page_) && native != nullptr &&
                      gdk_window_is_viewable(native) != FALSE;
  if (!wanted) {
    if (catcher_mapped_) XUnmapWindow(xdisplay, catcher_);
    catcher_mapped_ = false;
    pointer_in_catcher_ = false;
    pressed_in_catcher_ = false;
    return;
  }
  const ::Window root = DefaultRootWindow(xdisplay);
  int x = 0;
  int y = 0;
  ::Window child = None;
  XTranslateCoordinates(xdisplay, GDK_WINDOW_XID(native), root, 0, 0, &x, &y, &child);
  const int scale = this->scale();
  int width = std::max(1, gtk_widget_get_allocated_width(GTK_WIDGET(window_)) * scale);
  int height = std::max(1, gtk_widget_get_allocated_height(GTK_WIDGET(window_)) * scale);
  // An opening window covers its new place as soon as the X server has it, before GTK has
  // allocated it: the catcher stands there from the moment it is asked for.
  if (!strip) {
    if (target_) {
      x = target_->x * scale;
      y = target_->y * scale;
    }
    width = width_ * scale;
    height = height_ * scale;
  }
  if (catcher_ == 0) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
    catcher_ = XCreateWindow(xdisplay, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                             CopyFromParent, InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  } else {
    XMoveResizeWindow(xdisplay, catcher_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  const cairo_rectangle_int_t whole{0, 0, width, height};
  cairo_region_t* rest = cairo_region_create_rectangle(&whole);
  if (strip) {
    cairo_region_t* bar = bar_region(handle_area(), scale);
    cairo_region_subtract(rest, bar);
    cairo_region_destroy(bar);
  }
  auto parts = x_rectangles(rest);
  cairo_region_destroy(rest);
  XShapeCombineRectangles(xdisplay, catcher_, ShapeBounding, 0, 0, parts.data(), static_cast<int>(parts.size()),
                          ShapeSet, Unsorted);
  XMapRaised(xdisplay, catcher_);
  catcher_mapped_ = true;
  XFlush(xdisplay);
}

// A click on the catcher is a click on the handle, its crossings the strip's hover. A click while
// the opening window is veiled is the page's: the catcher holds it until the button comes up (the
// press grabs the pointer for the catcher) and the page has drawn, then hands it the click.
GdkFilterReturn GtkPanelWindow::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  const auto* event = static_cast<const XEvent*>(xevent);
  if (self->settling_ && event->type == self->shape_event_base_ + ShapeNotify && event->xany.window == self->frame_) {
    const auto* shape = reinterpret_cast<const XShapeEvent*>(event);
    if (shape->kind == ShapeBounding && (shape->shaped == False || shape->width > 0)) self->end_settling();
    return GDK_FILTER_CONTINUE;
  }
  if (self->catcher_ == 0 || event->xany.window != self->catcher_) return GDK_FILTER_CONTINUE;
  switch (event->type) {
    case EnterNotify:
    case LeaveNotify: {
      const bool was = self->hovered();
      self->pointer_in_catcher_ = event->type == EnterNotify;
      if (self->collapsed_ && self->hovered() != was) self->handle_changed();
      break;
    }
    case ButtonPress:
      if (event->xbutton.button != Button1) break;
      if (self->collapsed_) {
        self->pressed_in_catcher_ = true;
      } else {
        self->held_for_page_ = true;
      }
      break;
    case ButtonRelease:
      if (event->xbutton.button != Button1) break;
      if (self->held_for_page_) {
        self->held_for_page_ = false;
        self->pending_click_ =
            PendingClick{event->xbutton.x_root, event->xbutton.y_root, static_cast<guint32>(event->xbutton.time)};
        // Still veiled, the click waits for the page to have drawn (see lift_veil).
        if (!self->veiled_) self->lift_veil();
      } else if (self->pressed_in_catcher_) {
        self->pressed_in_catcher_ = false;
        if (self->pointer_in_catcher_ && self->strip_click_) self->strip_click_();
      }
      break;
    default:
      break;
  }
  return GDK_FILTER_REMOVE;
}

// The page's view takes the click as if the pointer had pressed it there: a move to the point,
// then the button down and up.
void GtkPanelWindow::hand_click_to_page(int root_x, int root_y, guint32 time) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_));
  GdkWindow* target = child != nullptr ? gtk_widget_get_window(child) : nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (target == nullptr || pointer == nullptr) return;
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(target, &origin_x, &origin_y);
  const double scale = this->scale();
  const double at_x = root_x / scale;
  const double at_y = root_y / scale;
  const auto send = [&](GdkEventType type, guint state) {
    GdkEvent* sent = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      GdkEventMotion& motion = sent->motion;
      motion.window = GDK_WINDOW(g_object_ref(target));
      motion.send_event = TRUE;
      motion.time = time;
      motion.x = at_x - origin_x;
      motion.y = at_y - origin_y;
      motion.x_root = at_x;
      motion.y_root = at_y;
      motion.state = state;
    } else {
      GdkEventButton& button = sent->button;
      button.window = GDK_WINDOW(g_object_ref(target));
      button.send_event = TRUE;
      button.time = time;
      button.x = at_x - origin_x;
      button.y = at_y - origin_y;
      button.x_root = at_x;
      button.y_root = at_y;
      button.button = 1;
      button.state = state;
    }
    gdk_event_set_device(sent, pointer);
    gdk_event_set_source_device(sent, pointer);
    gtk_main_do_event(sent);
    gdk_event_free(sent);
  };
  send(GDK_MOTION_NOTIFY, 0);
  send(GDK_BUTTON_PRESS, 0);
  send(GDK_BUTTON_RELEASE, GDK_BUTTON1_MASK);
}

void GtkPanelWindow::on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  if (self->collapsed_) {
    self->handle_changed();
  } else if (self->veiled_ && allocation->width > static_cast<int>(PanelWidths::collapsed)) {
    self->start_veil_round();
  }
}

gboolean GtkPanelWindow::on_draw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
  auto* self = static_cast<GtkPanelWindow*>(data);
  if (self->collapsed_) {
    self->draw_handle(cairo);
    return TRUE;
  }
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
