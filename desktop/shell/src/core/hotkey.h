#pragma once

#include <cstdint>

namespace zul {

// Modifier bits of a key event, as the backends translate them.
enum Modifier : uint32_t {
  MODIFIER_CONTROL = 1U << 0U,
  MODIFIER_ALT = 1U << 1U,
  MODIFIER_SHIFT = 1U << 2U,
  MODIFIER_SUPER = 1U << 3U,
};

enum class Key { space, other };

struct Hotkey {
  uint32_t modifiers;
  Key key;
};

// Ctrl+Alt+Space: compiled in, never changed.
inline constexpr Hotkey TOGGLE_HOTKEY{MODIFIER_CONTROL | MODIFIER_ALT, Key::space};

struct KeyEvent {
  bool press;
  uint32_t modifiers;  // only the bits above; lock keys are not modifiers here
  Key key;
};

// Turns the key events of the grabbed combination into toggles: one per press of the
// combination, however long it is held (auto-repeat presses arrive without releases).
class ToggleHotkey {
 public:
  // True when this event should emit the toggle.
  bool on_key_event(const KeyEvent& event);

 private:
  bool held_ = false;
};

}  // namespace zul
