#pragma once

#include <functional>

#include "core/hotkey.h"
#include "core/result.h"

namespace zul::linux_backend {

// The toggle hotkey as a passive grab of Ctrl+Alt+Space on the X root window.
class X11Hotkey {
 public:
  explicit X11Hotkey(std::function<void()> on_toggle) : on_toggle_(std::move(on_toggle)) {}
  X11Hotkey(const X11Hotkey&) = delete;
  X11Hotkey& operator=(const X11Hotkey&) = delete;
  ~X11Hotkey();

  // Fails when another client already holds the combination.
  Status grab();

  // Handles one X event; answers a GdkFilterReturn.
  static int filter_event(void* xevent, void* self);

 private:
  std::function<void()> on_toggle_;
  ToggleHotkey toggle_{HotkeyDelivery::repeats_as_release_and_press};
  unsigned int keycode_ = 0;
  bool filtering_ = false;
};

}  // namespace zul::linux_backend
