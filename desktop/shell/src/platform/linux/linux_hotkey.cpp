#include "platform/linux/linux_hotkey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <string>

// Xlib names a macro Status, which hides the core's own.
#undef Status

namespace zul::linux_backend {
namespace {

// Caps Lock and Num Lock change the event's state; grab every variant so they do not matter.
constexpr unsigned int LOCK_VARIANTS[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

uint32_t modifiers_of(unsigned int state) {
  uint32_t modifiers = 0;
  if ((state & ControlMask) != 0U) modifiers |= MODIFIER_CONTROL;
  if ((state & Mod1Mask) != 0U) modifiers |= MODIFIER_ALT;
  if ((state & ShiftMask) != 0U) modifiers |= MODIFIER_SHIFT;
  if ((state & Mod4Mask) != 0U) modifiers |= MODIFIER_SUPER;
  return modifiers;
}

GdkFilterReturn gdk_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<GdkFilterReturn>(X11Hotkey::filter_event(xevent, self));
}

}  // namespace

X11Hotkey::~X11Hotkey() {
  if (filtering_) gdk_window_remove_filter(nullptr, gdk_filter, this);
}

Status X11Hotkey::grab() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return fail("the global hotkey needs an X11 display");
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(x);
  keycode_ = XKeysymToKeycode(x, XK_space);
  if (keycode_ == 0) return fail("the keyboard has no Space key");

  // Asked for, a held key repeats as presses only; where the server refuses, each repeat is a
  // release and a press with one time stamp, which the core tells from a new press.
  Bool detectable = False;
  const bool granted = XkbSetDetectableAutoRepeat(x, True, &detectable) != False && detectable != False;
  toggle_ = ToggleHotkey(granted ? HotkeyDelivery::presses_and_releases : HotkeyDelivery::repeats_as_release_and_press);

  gdk_x11_display_error_trap_push(display);
  for (const unsigned int lock : LOCK_VARIANTS) {
    XGrabKey(x, static_cast<int>(keycode_), ControlMask | Mod1Mask | lock, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(x, False);
  if (const int error = gdk_x11_display_error_trap_pop(display); error != 0) {
    for (const unsigned int lock : LOCK_VARIANTS) {
      XUngrabKey(x, static_cast<int>(keycode_), ControlMask | Mod1Mask | lock, root);
    }
    if (error == BadAccess) return fail("Ctrl+Alt+Space is already taken by another program");
    return fail("Ctrl+Alt+Space could not be registered (X error " + std::to_string(error) + ")");
  }
  gdk_window_add_filter(nullptr, gdk_filter, this);
  filtering_ = true;
  return success();
}

int X11Hotkey::filter_event(void* xevent, void* self) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  auto* hotkey = static_cast<X11Hotkey*>(self);
  if (event->xkey.keycode != hotkey->keycode_ || event->xkey.root != event->xkey.window) return GDK_FILTER_CONTINUE;
  const KeyEvent key{event->type == KeyPress, modifiers_of(event->xkey.state), Key::space, event->xkey.time};
  if (hotkey->toggle_.on_key_event(key)) hotkey->on_toggle_();
  return GDK_FILTER_REMOVE;
}

}  // namespace zul::linux_backend
