/*
 * Both sources, a filter on the root window and a screen signal, end in the same callback, which
 * gets no details and has to read the new layout itself. Both hold a raw pointer to the watch, so
 * the destructor detaches them.
 */
#include "platform/linux/linux_workarea.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

// Xlib names a macro Status, which hides the core's own.
#undef Status

namespace zul::linux_backend {
namespace {

GdkFilterReturn gdk_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<GdkFilterReturn>(WorkAreaWatch::filter_event(xevent, self));
}

}  // namespace

WorkAreaWatch::WorkAreaWatch(std::function<void()> on_change) : on_change_(std::move(on_change)) {
  GdkDisplay* display = gdk_display_get_default();
  // Without an X11 display the atom stays 0, which tells the destructor that nothing was hooked
  // up.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  workarea_atom_ = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WORKAREA");
  GdkWindow* root = gdk_get_default_root_window();
  // Setting events replaces the whole mask, so the bits already selected on the root are kept.
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, gdk_filter, this);
  monitors_handler_ =
      g_signal_connect_swapped(gdk_screen_get_default(), "monitors-changed",
                               G_CALLBACK(+[](WorkAreaWatch* watch, GdkScreen*) { watch->on_change_(); }), this);
}

WorkAreaWatch::~WorkAreaWatch() {
  if (workarea_atom_ == 0) return;
  // Removal matches on function and data together, so both must equal those given when adding.
  gdk_window_remove_filter(gdk_get_default_root_window(), gdk_filter, this);
  g_signal_handler_disconnect(gdk_screen_get_default(), monitors_handler_);
}

int WorkAreaWatch::filter_event(void* xevent, void* self) {
  const auto* event = static_cast<const XEvent*>(xevent);
  auto* watch = static_cast<WorkAreaWatch*>(self);
  if (event->type == PropertyNotify && event->xproperty.atom == watch->workarea_atom_) watch->on_change_();
  // GDK still handles the event afterwards.
  return GDK_FILTER_CONTINUE;
}

}  // namespace zul::linux_backend
