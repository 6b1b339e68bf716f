#include "core/hotkey.h"

#include <gtest/gtest.h>

#include <vector>

namespace zul {
namespace {

constexpr uint32_t CTRL_ALT = MODIFIER_CONTROL | MODIFIER_ALT;

KeyEvent press(uint32_t modifiers, uint64_t time = 0, Key key = Key::space) { return {true, modifiers, key, time}; }
KeyEvent release(uint32_t modifiers, uint64_t time = 0, Key key = Key::space) { return {false, modifiers, key, time}; }

int toggles(HotkeyDelivery delivery, const std::vector<KeyEvent>& events) {
  ToggleHotkey hotkey(delivery);
  int count = 0;
  for (const auto& event : events) count += hotkey.on_key_event(event) ? 1 : 0;
  return count;
}

constexpr HotkeyDelivery ALL_DELIVERIES[] = {HotkeyDelivery::presses_only, HotkeyDelivery::presses_and_releases,
                                             HotkeyDelivery::repeats_as_release_and_press};

TEST(ToggleHotkey, OnePerPressOfCtrlAltSpaceWhateverTheBackendDelivers) {
  for (const auto delivery : ALL_DELIVERIES) {
    const auto count = [delivery](const std::vector<KeyEvent>& events) { return toggles(delivery, events); };
    EXPECT_EQ(count({press(CTRL_ALT, 10), release(CTRL_ALT, 90)}), 1);
    EXPECT_EQ(count({press(CTRL_ALT, 10), release(CTRL_ALT, 90), press(CTRL_ALT, 400), release(CTRL_ALT, 480)}), 2);
    // Released after the modifiers: the release of Space still ends the hold.
    EXPECT_EQ(count({press(CTRL_ALT, 10), release(0, 90), press(CTRL_ALT, 400)}), 2);
  }
}

TEST(ToggleHotkey, AHoldTogglesOnceHoweverItsRepeatsArrive) {
  // A system hotkey without repeat: each press is a press of its own.
  EXPECT_EQ(toggles(HotkeyDelivery::presses_only, {press(CTRL_ALT, 10), press(CTRL_ALT, 20), press(CTRL_ALT, 30)}), 3);
  // Detectable auto-repeat: repeats are presses without releases.
  EXPECT_EQ(toggles(HotkeyDelivery::presses_and_releases,
                    {press(CTRL_ALT, 10), press(CTRL_ALT, 500), press(CTRL_ALT, 530), release(CTRL_ALT, 540)}),
            1);
  // Without it: each repeat is a release and a press at the same instant.
  EXPECT_EQ(toggles(HotkeyDelivery::repeats_as_release_and_press,
                    {press(CTRL_ALT, 10), release(CTRL_ALT, 500), press(CTRL_ALT, 500), release(CTRL_ALT, 530),
                     press(CTRL_ALT, 530), release(CTRL_ALT, 545)}),
            1);
  // ...while a real release and a later press still toggle again.
  EXPECT_EQ(toggles(HotkeyDelivery::repeats_as_release_and_press,
                    {press(CTRL_ALT, 10), release(CTRL_ALT, 500), press(CTRL_ALT, 500), release(CTRL_ALT, 545),
                     press(CTRL_ALT, 900)}),
            2);
}

TEST(ToggleHotkey, OtherCombinationsAndKeysDoNothing) {
  for (const auto delivery : ALL_DELIVERIES) {
    const auto count = [delivery](const std::vector<KeyEvent>& events) { return toggles(delivery, events); };
    EXPECT_EQ(count({press(CTRL_ALT | MODIFIER_SHIFT), release(CTRL_ALT | MODIFIER_SHIFT)}), 0);
    EXPECT_EQ(count({press(MODIFIER_CONTROL), press(MODIFIER_ALT), press(CTRL_ALT | MODIFIER_SUPER)}), 0);
    EXPECT_EQ(count({press(CTRL_ALT, 0, Key::other), release(CTRL_ALT)}), 0);
    EXPECT_EQ(count({release(CTRL_ALT)}), 0);
  }
}

}  // namespace
}  // namespace zul
