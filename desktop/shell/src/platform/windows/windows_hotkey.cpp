/*
 * Registers Ctrl+Alt+Space for one window and turns a WM_HOTKEY back into the core's key event,
 * which toggle_ judges before the callback runs. The system keeps the registration until the
 * destructor removes it.
 */
#include "platform/windows/windows_hotkey.h"

#include "platform/windows/windows_text.h"

namespace zul::windows_backend {
namespace {

// The id of the one hotkey the panel's window registers.
constexpr int TOGGLE_ID = 1;

}  // namespace

uint32_t modifiers_of(UINT mod_flags) {
  uint32_t modifiers = 0;
  if ((mod_flags & MOD_CONTROL) != 0) modifiers |= MODIFIER_CONTROL;
  if ((mod_flags & MOD_ALT) != 0) modifiers |= MODIFIER_ALT;
  if ((mod_flags & MOD_SHIFT) != 0) modifiers |= MODIFIER_SHIFT;
  if ((mod_flags & MOD_WIN) != 0) modifiers |= MODIFIER_SUPER;
  return modifiers;
}

Win32Hotkey::~Win32Hotkey() {
  if (registered_) UnregisterHotKey(window_, TOGGLE_ID);
}

Status Win32Hotkey::register_toggle() {
  // The Win32 constants below are spelled out by hand; if TOGGLE_HOTKEY changes, the build stops
  // until both agree.
  static_assert(TOGGLE_HOTKEY.modifiers == (MODIFIER_CONTROL | MODIFIER_ALT) && TOGGLE_HOTKEY.key == Key::space);
  if (RegisterHotKey(window_, TOGGLE_ID, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, VK_SPACE) == FALSE) {
    return fail(last_error_text());
  }
  registered_ = true;
  return success();
}

bool Win32Hotkey::on_hotkey(WPARAM id, LPARAM keys) {
  if (id != TOGGLE_ID) return false;
  // The low word holds the MOD_ flags, the high word the virtual key: 0x00200003 is Ctrl (2) + Alt
  // (1) with VK_SPACE (0x20).
  const KeyEvent press{true, modifiers_of(LOWORD(keys)), HIWORD(keys) == VK_SPACE ? Key::space : Key::other};
  if (toggle_.on_key_event(press)) on_toggle_();
  return true;
}

}  // namespace zul::windows_backend
