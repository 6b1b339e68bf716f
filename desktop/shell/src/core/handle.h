#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/panel_constants.h"
#include "core/result.h"

namespace zul {

// How the collapsed handle looks, as the page decides it from the live status. A backend that
// draws the handle itself (so the page's view can rest while collapsed) draws it from this.
struct HandleLook {
  uint8_t red = 0xb9, green = 0xc3, blue = 0xd4;  // the idle colour until the page says more
  bool pulse = false;                             // taller, and fading in and out
  bool animate = true;                            // false when the user asked the system for reduced motion
  bool glow = false;                              // a soft halo in the colour around the bar
  std::string label;                              // what assistive technology reads
  std::string tooltip;                            // empty: none
};

// Reads "#rrggbb"; anything else is refused with a plain text.
Result<HandleLook> handle_colour(HandleLook look, std::string_view hex);

// The bar's size in logical pixels: 8 × 76, 96 tall while pulsing, 14 wide while hovered.
struct HandleSize {
  int width;
  int height;
};
HandleSize handle_size(const HandleLook& look, bool hovered);

// The blur reach of the glow around the bar, in logical pixels.
inline constexpr int HANDLE_GLOW = 18;
// The radius of the bar's rounded left corners, in logical pixels.
inline constexpr int HANDLE_RADIUS = 8;

// The glow is drawn as HANDLE_GLOW layers, each a pixel wider above and below than the one
// inside it. Left of the bar the window has only `room` pixels: there the layers widen by a
// share of a pixel (this many pixels for the layer `reach` out), so the glow fades to nothing
// short of the window's left border rather than being cut there.
double handle_glow_side(int reach, int room);

// Where each row of the bar starts, in device pixels, for a bar `height` rows tall and `width`
// wide rounded on its left by `radius`: a pixel is the bar's when its centre is inside the
// rounded outline. The window's shape without a compositor is made of these rows, and the bar is
// filled whole inside it, so its edge has no pixel blended with what is not there.
int handle_row_inset(int row, int width, int height, int radius);
// One cycle of the pulse: a fade to 55 % and back, eased in and out.
inline constexpr double HANDLE_PULSE_SECONDS = panel::HANDLE_PULSE_SECONDS;
inline constexpr double HANDLE_PULSE_LOWEST = panel::HANDLE_PULSE_LOWEST;
// The fade is shown in steps of equal change, each drawn once: at a fixed frame rate the eased
// fade would be redrawn many times near its ends, where the eye tells nothing apart, and each
// frame wakes the shell. This many steps from full to the lowest opacity (and as many back), none
// larger than a tenth of the bar's opacity.
inline constexpr int HANDLE_PULSE_STEPS = 5;
// The opacities the pulse shows: level 0 is full, level HANDLE_PULSE_STEPS the lowest.
inline constexpr int HANDLE_PULSE_LEVELS = HANDLE_PULSE_STEPS + 1;

// The step the pulse shows `seconds` into it: the level nearest to the eased fade at that time,
// and when the next step begins (seconds into the pulse, later than `seconds`).
struct HandlePulseStep {
  int level;
  double until;
};
HandlePulseStep handle_pulse_step(double seconds);

// The bar's opacity at a level of the pulse.
double handle_level_opacity(int level);

// The bar's opacity `seconds` into the pulse, its step's (1 when it does not pulse or must not move).
double handle_opacity(const HandleLook& look, double seconds);

// The bar's colour `seconds` into the pulse where nothing behind the window shows through (no
// compositor): the fade goes toward white and the bar stays solid.
struct HandleRgb {
  uint8_t red, green, blue;
};
HandleRgb handle_solid_colour(const HandleLook& look, double seconds);

}  // namespace zul
