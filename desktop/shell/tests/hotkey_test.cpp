#include "core/hotkey.h"

#include <gtest/gtest.h>

#include <vector>

namespace zul {
namespace {

constexpr uint32_t CTRL_ALT = MODIFIER_CONTROL | MODIFIER_ALT;

KeyEvent press(uint32_t modifiers, Key key = Key::space) { return {true, modifiers, key}; }
KeyEvent release(uint32_t modifiers, Key key = Key::space) { return {false, modifiers, key}; }

int toggles(const std::vector<KeyEvent>& events) {
  ToggleHotkey hotkey;
  int count = 0;
  for (const auto& event : events) count += hotkey.on_key_event(event) ? 1 : 0;
  return count;
}

TEST(ToggleHotkey, OnePerPressOfCtrlAltSpace) {
  EXPECT_EQ(toggles({press(CTRL_ALT), release(CTRL_ALT)}), 1);
  EXPECT_EQ(toggles({press(CTRL_ALT), release(CTRL_ALT), press(CTRL_ALT), release(CTRL_ALT)}), 2);
  // Held: auto-repeat presses without releases toggle once; the release does nothing.
  EXPECT_EQ(toggles({press(CTRL_ALT), press(CTRL_ALT), press(CTRL_ALT), release(CTRL_ALT)}), 1);
  // Released after the modifiers: the release of Space still ends the hold.
  EXPECT_EQ(toggles({press(CTRL_ALT), release(0), press(CTRL_ALT)}), 2);
}

TEST(ToggleHotkey, OtherCombinationsAndKeysDoNothing) {
  EXPECT_EQ(toggles({press(CTRL_ALT | MODIFIER_SHIFT), release(CTRL_ALT | MODIFIER_SHIFT)}), 0);
  EXPECT_EQ(toggles({press(MODIFIER_CONTROL), press(MODIFIER_ALT), press(CTRL_ALT | MODIFIER_SUPER)}), 0);
  EXPECT_EQ(toggles({press(CTRL_ALT, Key::other), release(CTRL_ALT)}), 0);
  EXPECT_EQ(toggles({release(CTRL_ALT)}), 0);
}

}  // namespace
}  // namespace zul
