#include "core/hotkey.h"

namespace zul {

bool ToggleHotkey::on_key_event(const KeyEvent& event) {
  if (event.key != TOGGLE_HOTKEY.key) return false;
  if (!event.press) {
    // The key's release ends the hold whatever modifiers are still down.
    held_ = false;
    return false;
  }
  if (event.modifiers != TOGGLE_HOTKEY.modifiers || held_) return false;
  held_ = true;
  return true;
}

}  // namespace zul
