/*
 * Drives Panel and its placement helpers against a FakeWindow that writes each call down as text,
 * so the tests can compare both the calls and their order. A mode sets the backdrop and frame
 * first, then the size and position from the monitor's work area, and an opening takes focus last.
 * Panel also remembers whether the current placement is its own: work_area_changed repeats it only
 * then, and a kept size, a resize drag or a failed placement ends that.
 */
#include "core/panel_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeWindow;
using testing::monitor;

struct WidthCase {
  uint32_t logical;
  double scale;
  uint32_t physical;
};

// Halves are the cases that matter: 18 at 1.25 is 22.5 and must become 23, where rounding to even
// would give 22. At 1.75 it is 31.5, which becomes 32.
TEST(PhysicalWidth, ScalesAndRoundsHalvesAway) {
  const WidthCase cases[] = {
      {18, 1.0, 18}, {18, 1.25, 23}, {460, 1.5, 690}, {780, 1.5, 1170}, {460, 1.25, 575}, {18, 1.75, 32}, {0, 2.0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(physical_width(c.logical, c.scale), c.physical) << c.logical << " at " << c.scale;
  }
}

TEST(PlacePanel, DocksToRightEdgeOfWorkAreaSizeFirst) {
  FakeWindow window;
  // Taskbar on the right: the work area ends 48 pixels before the screen edge.
  window.primary = monitor(0, 0, 1872, 1080, 1.0);
  ASSERT_TRUE(place_panel(window, 460).ok());
  // The left edge is the work area's right end minus the width, 1872 - 460 = 1412. Size comes
  // before move because the position depends on the new width.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"size 460x1080", "move 1412,0"}));
}

TEST(PlacePanel, PrefersTheWindowsOwnMonitorWithItsScale) {
  FakeWindow window;
  window.primary = monitor(0, 0, 1920, 1040, 1.0);
  // The current monitor wins over the primary one. Its scale applies to the width only, 780 * 1.5
  // = 1170, while the height is the work area's own 1410, already in physical pixels.
  window.current = monitor(1920, 30, 2560, 1410, 1.5);
  ASSERT_TRUE(place_panel(window, 780).ok());
  EXPECT_EQ(window.geometry.width, 1170u);
  EXPECT_EQ(window.geometry.height, 1410u);
  // The monitor's own origin counts: 1920 + 2560 - 1170 = 3310, not an offset from the primary
  // screen.
  EXPECT_EQ(window.geometry.x, 1920 + 2560 - 1170);
  EXPECT_EQ(window.geometry.y, 30);
}

TEST(PlacePanel, ReportsMissingMonitorAndFailures) {
  FakeWindow none;
  EXPECT_EQ(place_panel(none, 18).error(), "no monitor");
  // The monitor is looked up before the window is touched, so a missing one leaves no half-done
  // placement.
  EXPECT_TRUE(none.calls.empty());

  FakeWindow broken;
  broken.monitor_failure = "display gone";
  EXPECT_EQ(place_panel(broken, 18).error(), "display gone");

  FakeWindow unsized;
  unsized.primary = monitor(0, 0, 800, 600, 1.0);
  unsized.size_failure = "resize refused";
  EXPECT_EQ(place_panel(unsized, 18).error(), "resize refused");
  EXPECT_EQ(unsized.calls, (std::vector<std::string>{"size 18x600"}));  // never moved after a failed resize
}

TEST(SetMode, OpenAppliesBackdropFramePlacementThenFocus) {
  FakeWindow window;
  window.primary = monitor(0, 0, 1920, 1080, 1.0);
  ASSERT_TRUE(Panel(window).set_mode({"expanded", true, std::nullopt, std::nullopt}).ok());
  // The second field picks the dark tint, 18,120. Rounding follows the move, and focus comes last,
  // once the window is in its final place.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"backdrop 18,120", "resizable", "no border", "size 460x1080",
                                                    "move 1460,0", "round", "focus"}));
}

TEST(SetMode, WidthByModeTextAndLightTintByDefault) {
  struct Case {
    const char* mode;
    // The text match is exact and anything unknown opens at 460, so "Wide" and the empty text give
    // the expanded width instead of an error.
    uint32_t width;
  } cases[] = {{"wide", 780}, {"expanded", 460}, {"Wide", 460}, {"", 460}, {"collapsed", 18}};
  for (const auto& c : cases) {
    FakeWindow window;
    window.primary = monitor(0, 0, 1920, 1080, 1.0);
    ASSERT_TRUE(Panel(window).set_mode({c.mode, std::nullopt, std::nullopt, std::nullopt}).ok());
    EXPECT_EQ(window.geometry.width, c.width) << '"' << c.mode << '"';
    // Collapsing removes the backdrop, so there is no tint to compare for that mode.
    if (std::string(c.mode) != "collapsed") {
      EXPECT_EQ(window.calls.front(), "backdrop 244,110");
    }
  }
}

TEST(SetMode, KeepSizeOnlyHoldsForOpenModes) {
  FakeWindow open;
  open.primary = monitor(0, 0, 1920, 1080, 1.0);
  // The third field keeps the size: the calls are those of a normal opening with size and move
  // left out.
  ASSERT_TRUE(Panel(open).set_mode({"wide", false, true, std::nullopt}).ok());
  EXPECT_EQ(open.calls, (std::vector<std::string>{"backdrop 244,110", "resizable", "no border", "round", "focus"}));

  FakeWindow closing;
  closing.primary = monitor(0, 0, 1920, 1080, 1.0);
  ASSERT_TRUE(Panel(closing).set_mode({"collapsed", false, true, std::nullopt}).ok());
  // The same flag is ignored when collapsing, since a handle must return to 18 pixels at the edge,
  // 1920 - 18 = 1902. Focus is handed back before the window shrinks.
  EXPECT_EQ(closing.calls, (std::vector<std::string>{"no backdrop", "fixed", "no border", "square", "give back focus",
                                                     "size 18x1080", "move 1902,0"}));
}

// Only the user's own opening takes the keyboard; closing hands it back to where it was.
TEST(SetMode, FocusIsTakenOnlyWhenAskedAndGivenBackOnCollapse) {
  struct Case {
    std::optional<bool> focus;
    bool takes;
  } cases[] = {{std::nullopt, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    FakeWindow window;
    window.primary = monitor(0, 0, 1920, 1080, 1.0);
    Panel panel(window);
    ASSERT_TRUE(panel.set_mode({"expanded", std::nullopt, std::nullopt, c.focus}).ok());
    // A reference, not a copy: after the clear below it shows the calls of the collapse alone.
    const auto& calls = window.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "focus"), c.takes ? 1 : 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "give back focus"), 0);
    window.calls.clear();
    // Asking for focus has no effect on a collapse, which gives it back in any case.
    ASSERT_TRUE(panel.set_mode({"collapsed", std::nullopt, std::nullopt, true}).ok());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "give back focus"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "focus"), 0);
  }
}

TEST(SetMode, PlacementFailureStopsBeforeFocusButKeepsBackdrop) {
  FakeWindow window;
  const auto result = Panel(window).set_mode({"expanded", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(result.error(), "no monitor");
  // The frame calls made before the failure are not undone, but neither rounding nor focus
  // follows, so a window that could not be placed does not take the keyboard.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"backdrop 244,110", "resizable", "no border"}));
}

// The work area shrinks (a dock bar appears) or grows back: only the shell's own placement follows.
TEST(Panel, WorkAreaChangesMoveOnlyThePlacementTheShellMade) {
  FakeWindow window;
  window.primary = monitor(0, 0, 1920, 1080, 1.0);
  Panel panel(window);
  ASSERT_TRUE(panel.collapse_at_start().ok());
  window.primary = monitor(0, 30, 1820, 1050, 1.0);
  window.calls.clear();
  panel.work_area_changed();
  // The new right edge is 1820, so the handle goes to 1820 - 18 = 1802 and starts at the new top,
  // 30. No frame or focus calls are repeated.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"size 18x1050", "move 1802,30"}));

  ASSERT_TRUE(panel.set_mode({"wide", std::nullopt, std::nullopt, std::nullopt}).ok());
  window.primary = monitor(0, 0, 1920, 1080, 1.0);
  window.calls.clear();
  panel.work_area_changed();
  // The width of the latest mode is the one followed: 1920 - 780 = 1140.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"size 780x1080", "move 1140,0"}));

  // Opened where the user left it: the window is the user's until the page collapses it.
  ASSERT_TRUE(panel.set_mode({"expanded", std::nullopt, true, std::nullopt}).ok());
  window.calls.clear();
  window.primary = monitor(0, 30, 1820, 1050, 1.0);
  panel.work_area_changed();
  window.primary = monitor(0, 0, 1920, 1080, 1.0);
  panel.work_area_changed();
  EXPECT_TRUE(window.calls.empty());

  // Collapsing ignores the keep flag and places the window, which makes the placement the shell's
  // again, so the next change is followed.
  ASSERT_TRUE(panel.set_mode({"collapsed", std::nullopt, true, std::nullopt}).ok());
  window.calls.clear();
  panel.work_area_changed();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"size 18x1080", "move 1902,0"}));
}

TEST(Panel, AResizeDragMakesTheSizeTheUsers) {
  FakeWindow window;
  window.primary = monitor(0, 0, 1920, 1080, 1.0);
  Panel panel(window);
  ASSERT_TRUE(panel.set_mode({"expanded", std::nullopt, std::nullopt, std::nullopt}).ok());
  // Starting the drag is enough to hand over the size; no report of its end is needed.
  panel.start_resize_drag("West");
  window.calls.clear();
  panel.work_area_changed();
  EXPECT_TRUE(window.calls.empty());
}

TEST(Panel, AFailedPlacementIsNotFollowed) {
  FakeWindow window;
  Panel panel(window);
  // With no monitor there is no placement to remember, so a monitor that turns up later does not
  // make work_area_changed place the window by itself.
  EXPECT_EQ(panel.collapse_at_start().error(), "no monitor");
  window.primary = monitor(0, 0, 1920, 1080, 1.0);
  window.calls.clear();
  panel.work_area_changed();
  EXPECT_TRUE(window.calls.empty());
}

TEST(WindowSettings, TheHandleIsTheSmallestWindow) {
  // A minimum above the collapsed width would keep the window from shrinking to its handle.
  EXPECT_EQ(WindowSettings::minimum_width, PanelWidths::collapsed);
  EXPECT_EQ(WindowSettings::initial_width, PanelWidths::collapsed);
  EXPECT_LT(WindowSettings::minimum_height, WindowSettings::initial_height);
}

}  // namespace
}  // namespace zul
