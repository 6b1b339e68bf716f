/*
 * Filters key events so that holding the combination down toggles once, whichever way the system
 * reports auto-repeat.
 */
#include "core/hotkey.h"

namespace zul {

bool ToggleHotkey::on_key_event(const KeyEvent& event) {
  if (event.key != TOGGLE_HOTKEY.key) return false;
  if (delivery_ == HotkeyDelivery::presses_only) return event.press && event.modifiers == TOGGLE_HOTKEY.modifiers;
  if (!event.press) {
    // The key's release ends the hold whatever modifiers are still down.
    held_ = false;
    released_at_ = event.time;
    return false;
  }
  // A release and a press both stamped 500 are one repeat: the hold goes on and nothing is
  // emitted.
  const bool repeat = delivery_ == HotkeyDelivery::repeats_as_release_and_press && released_at_ == event.time;
  released_at_.reset();
  if (repeat) {
    held_ = true;
    return false;
  }
  if (event.modifiers != TOGGLE_HOTKEY.modifiers || held_) return false;
  held_ = true;
  return true;
}

}  // namespace zul
