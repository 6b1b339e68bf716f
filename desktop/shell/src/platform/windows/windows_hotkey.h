#pragma once

#include <windows.h>

#include <functional>

#include "core/hotkey.h"
#include "core/result.h"

namespace zul::windows_backend {

// The toggle hotkey, registered for the panel's window without auto-repeat: the window gets
// one WM_HOTKEY per press, however long the combination is held.
class Win32Hotkey {
 public:
  Win32Hotkey(HWND window, std::function<void()> on_toggle) : window_(window), on_toggle_(std::move(on_toggle)) {}
  Win32Hotkey(const Win32Hotkey&) = delete;
  Win32Hotkey& operator=(const Win32Hotkey&) = delete;
  ~Win32Hotkey();

  // Fails with the system's text when another program holds the combination (error 1409).
  Status register_toggle();

  // Handles WM_HOTKEY; answers whether the message was this hotkey's.
  bool on_hotkey(WPARAM id, LPARAM keys);

 private:
  HWND window_;
  std::function<void()> on_toggle_;
  ToggleHotkey toggle_{HotkeyDelivery::presses_only};
  bool registered_ = false;
};

// The core's modifier bits of the MOD_ flags a WM_HOTKEY reports.
uint32_t modifiers_of(UINT mod_flags);

}  // namespace zul::windows_backend
