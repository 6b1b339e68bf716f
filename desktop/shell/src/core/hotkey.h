#pragma once

#include <cstdint>
#include <optional>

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

// The event each press sends the page (payload null).
inline constexpr const char* TOGGLE_EVENT = "zul://toggle";

struct KeyEvent {
  bool press;
  uint32_t modifiers;  // only the bits above; lock keys are not modifiers here
  Key key;
  uint64_t time = 0;  // the system's time stamp of the event, in milliseconds
};

// What a backend's hotkey service delivers while the combination is held.
enum class HotkeyDelivery {
  // Presses only, the system drops auto-repeat (a hotkey registered without repeat).
  presses_only,
  // Presses and releases; auto-repeat adds presses without releases.
  presses_and_releases,
  // Presses and releases; auto-repeat adds a release and a press with the same time stamp
  // (X11 when detectable auto-repeat was not granted).
  repeats_as_release_and_press,
};

// Turns the key events of the grabbed combination into toggles: one per press of the
// combination, however long it is held.
class ToggleHotkey {
 public:
  explicit ToggleHotkey(HotkeyDelivery delivery) : delivery_(delivery) {}

  // True when this event should emit the toggle.
  bool on_key_event(const KeyEvent& event);

 private:
  HotkeyDelivery delivery_;
  bool held_ = false;
  std::optional<uint64_t> released_at_;  // the last release, which a repeat's press may undo
};

}  // namespace zul
