#include "core/handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/commands.h"
#include "fake_platform.h"

namespace zul {
namespace {

TEST(HandleColour, ReadsSixHexDigitsAndRefusesTheRest) {
  const auto red = handle_colour({}, "#EF4444");
  ASSERT_TRUE(red.ok());
  EXPECT_EQ((std::vector<int>{red.value().red, red.value().green, red.value().blue}), (std::vector<int>{239, 68, 68}));
  // The hash, the count of six and the digits are checked separately: "ef44444" has the right
  // length of seven characters and fails only for its missing hash.
  for (const char* bad : {"", "#ef444", "#ef44445", "ef44444", "#gg4444", "var(--red)"}) {
    EXPECT_FALSE(handle_colour({}, bad).ok()) << bad;
  }
}

TEST(HandleSize, TallerWhilePulsingWiderWhileHovered) {
  HandleLook look;
  EXPECT_EQ(handle_size(look, false).width, 8);
  EXPECT_EQ(handle_size(look, false).height, 76);
  look.pulse = true;
  EXPECT_EQ(handle_size(look, true).width, 14);
  EXPECT_EQ(handle_size(look, true).height, 96);
}

TEST(HandleOpacity, FadesToFiftyFivePercentAtMidCycleAndBack) {
  HandleLook look;
  look.pulse = true;
  EXPECT_DOUBLE_EQ(handle_opacity(look, 0.0), 1.0);
  EXPECT_NEAR(handle_opacity(look, 0.7), 0.55, 1e-9);
  EXPECT_NEAR(handle_opacity(look, 1.4), 1.0, 1e-9);
  EXPECT_NEAR(handle_opacity(look, 2.1), 0.55, 1e-9);
  EXPECT_DOUBLE_EQ(handle_opacity(look, -1.0), 1.0);
  look.animate = false;  // reduced motion: tall, but still
  EXPECT_DOUBLE_EQ(handle_opacity(look, 0.7), 1.0);
  look.animate = true;
  look.pulse = false;
  EXPECT_DOUBLE_EQ(handle_opacity(look, 0.7), 1.0);
}

// The eased fade the steps stand for: CSS ease-in-out, closely, over each half of the cycle.
double smooth_opacity(double seconds) {
  const double phase = std::fmod(seconds, HANDLE_PULSE_SECONDS) / HANDLE_PULSE_SECONDS;
  const double t = phase < 0.5 ? phase * 2 : 2 - phase * 2;
  return 1.0 - (1.0 - HANDLE_PULSE_LOWEST) * t * t * (3 - 2 * t);
}

TEST(HandlePulseStep, ACycleIsTenStepsOfEqualChangeEachTheNearestToTheEasedFade) {
  HandleLook look;
  look.pulse = true;
  const double step = (1.0 - HANDLE_PULSE_LOWEST) / HANDLE_PULSE_STEPS;
  std::vector<int> levels;
  double worst = 0;
  // Two cycles, a millisecond apart: where each step begins and what it shows.
  for (int ms = 0; ms < 2800; ++ms) {
    const double seconds = ms / 1000.0;
    const auto now = handle_pulse_step(seconds);
    ASSERT_GT(now.until, seconds) << seconds;
    // The step holds until `until`, and the next one begins there.
    EXPECT_EQ(handle_pulse_step(now.until - 1e-6).level, now.level) << seconds;
    EXPECT_NE(handle_pulse_step(now.until + 1e-6).level, now.level) << seconds;
    if (levels.empty() || levels.back() != now.level) levels.push_back(now.level);
    worst = std::max(worst, std::abs(handle_opacity(look, seconds) - smooth_opacity(seconds)));
  }
  // Ten steps a cycle; the full one spans the turn of the cycle.
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0}));
  EXPECT_LE(worst, step / 2 + 1e-9);
  for (int level = 1; level < HANDLE_PULSE_LEVELS; ++level) {
    EXPECT_NEAR(handle_level_opacity(level - 1) - handle_level_opacity(level), step, 1e-12);
  }
  EXPECT_LE(step, 0.1);
}

TEST(HandleRowInset, TheOutlineIsThePixelsWhoseCentresAreInsideTheRoundedBarAtEveryScale) {
  // The 8-pixel corner at scale 1, row by row from the end.
  std::vector<int> corner;
  corner.reserve(9);
  for (int row = 0; row < 9; ++row) corner.push_back(handle_row_inset(row, 8, 76, HANDLE_RADIUS));
  EXPECT_EQ(corner, (std::vector<int>{5, 3, 2, 1, 1, 0, 0, 0, 0}));
  for (const auto& [width, height, scale] :
       std::vector<std::tuple<int, int, int>>{{8, 76, 1}, {8, 96, 2}, {14, 76, 2}, {8, 76, 3}}) {
    const int w = width * scale;
    const int h = height * scale;
    const double r = HANDLE_RADIUS * scale;
    for (int row = 0; row < h; ++row) {
      const int inset = handle_row_inset(row, w, h, HANDLE_RADIUS * scale);
      EXPECT_EQ(inset, handle_row_inset(h - 1 - row, w, h, HANDLE_RADIUS * scale)) << "symmetric, row " << row;
      for (int column = 0; column < w; ++column) {
        const double dx = std::max(0.0, r - (column + 0.5));
        const double dy = std::max({0.0, r - (row + 0.5), row + 0.5 - (h - r)});
        const bool inside = dx * dx + dy * dy <= r * r;
        EXPECT_EQ(column >= inset, inside) << "scale " << scale << ", pixel " << column << "," << row;
      }
    }
  }
  // At scale 2 the corner steps by device pixels, not by pairs of them.
  EXPECT_NE(handle_row_inset(0, 16, 152, 16), handle_row_inset(1, 16, 152, 16));
}

TEST(HandleGlowSide, TheGlowWidensLeftOnlyAsFarAsTheRoomLeavesShortOfTheBorder) {
  for (const int room : {10, 4}) {
    double before = 0;
    for (int reach = 1; reach <= HANDLE_GLOW; ++reach) {
      const double side = handle_glow_side(reach, room);
      EXPECT_GT(side, before) << "room " << room << ", reach " << reach;
      before = side;
    }
    // The outermost layer ends one pixel in from the window's left border.
    EXPECT_DOUBLE_EQ(handle_glow_side(HANDLE_GLOW, room), room - 1);
  }
  EXPECT_EQ(handle_glow_side(HANDLE_GLOW, 1), 0);
  EXPECT_EQ(handle_glow_side(HANDLE_GLOW, 0), 0);
}

TEST(HandleSolidColour, FadesTowardWhiteAndKeepsTheColourWhenStill) {
  HandleLook look;
  look.red = 239;
  look.green = 68;
  look.blue = 68;
  look.pulse = true;
  const auto rgb = [](HandleRgb colour) { return std::vector<int>{colour.red, colour.green, colour.blue}; };
  EXPECT_EQ(rgb(handle_solid_colour(look, 0.0)), (std::vector<int>{239, 68, 68}));
  // At the cycle's lowest, 55 % of the colour over white.
  EXPECT_EQ(rgb(handle_solid_colour(look, 0.7)), (std::vector<int>{246, 152, 152}));
  EXPECT_EQ(rgb(handle_solid_colour(look, 1.4)), (std::vector<int>{239, 68, 68}));
  look.animate = false;
  EXPECT_EQ(rgb(handle_solid_colour(look, 0.7)), (std::vector<int>{239, 68, 68}));
}

TEST(SetHandle, HandsTheLookToTheWindowAndTheModeTellsItWhenItShows) {
  testing::FakeShell shell;
  shell.window.primary = testing::monitor(0, 0, 1920, 1080, 1.0);
  const auto reply = dispatch("set_handle",
                              {{"colour", "#7c5cf0"},
                               {"pulse", true},
                               {"animate", false},
                               {"glow", true},
                               {"label", "This screen is being shared — open ZUL"},
                               {"tooltip", "Your screen is being shared"}},
                              shell.services());
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value, true);
  ASSERT_EQ(shell.window.handles.size(), 1U);
  const auto& look = shell.window.handles[0];
  EXPECT_EQ((std::vector<int>{look.red, look.green, look.blue}), (std::vector<int>{124, 92, 240}));
  EXPECT_TRUE(look.pulse && look.glow && !look.animate);
  EXPECT_EQ(look.tooltip, "Your screen is being shared");

  ASSERT_TRUE(dispatch("set_mode", {{"mode", "expanded"}}, shell.services()).ok);
  ASSERT_TRUE(dispatch("set_mode", {{"mode", "collapsed"}}, shell.services()).ok);
  // One entry for each set_mode, in order; set_handle adds none, so a new look alone does not show
  // the handle.
  EXPECT_EQ(shell.window.collapsed_shown, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace zul
