#include "core/handle.h"

#include <algorithm>
#include <cmath>

namespace zul {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Close to CSS ease-in-out over one half of the cycle.
double ease_in_out(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

Result<HandleLook> handle_colour(HandleLook look, std::string_view hex) {
  const auto refused = fail("colour must be #rrggbb, not \"" + std::string(hex.substr(0, 16)) + "\"");
  if (hex.size() != 7 || hex[0] != '#') return refused;
  uint8_t parts[3];
  for (int part = 0; part < 3; ++part) {
    const int high = hex_digit(hex[1 + 2 * part]);
    const int low = hex_digit(hex[2 + 2 * part]);
    if (high < 0 || low < 0) return refused;
    parts[part] = static_cast<uint8_t>(high * 16 + low);
  }
  look.red = parts[0];
  look.green = parts[1];
  look.blue = parts[2];
  return look;
}

HandleSize handle_size(const HandleLook& look, bool hovered) {
  return {hovered ? panel::HANDLE_HOVER_WIDTH : panel::HANDLE_WIDTH,
          look.pulse ? panel::HANDLE_PULSE_HEIGHT : panel::HANDLE_HEIGHT};
}

double handle_opacity(const HandleLook& look, double seconds) {
  if (!look.pulse || !look.animate || !(seconds >= 0)) return 1.0;
  const double phase = std::fmod(seconds, HANDLE_PULSE_SECONDS) / HANDLE_PULSE_SECONDS;
  const double depth = 1.0 - HANDLE_PULSE_LOWEST;
  return phase < 0.5 ? 1.0 - depth * ease_in_out(phase * 2) : HANDLE_PULSE_LOWEST + depth * ease_in_out(phase * 2 - 1);
}

int handle_pulse_frame(double seconds) {
  if (!(seconds >= 0)) return 0;
  return static_cast<int>(std::llround(seconds * HANDLE_PULSE_FRAMES_PER_SECOND) % HANDLE_PULSE_FRAMES);
}

double handle_glow_side(int reach, int room) {
  if (room <= 1 || reach <= 0) return 0;
  // The outermost layer stops a pixel short of the border.
  return static_cast<double>(std::min(reach, HANDLE_GLOW)) * (room - 1) / HANDLE_GLOW;
}

int handle_row_inset(int row, int width, int height, int radius) {
  radius = std::min({radius, width, height / 2});
  const int from_edge = std::min(row, height - 1 - row);
  if (radius <= 0 || from_edge < 0 || from_edge >= radius) return 0;
  // The corner's circle is centred `radius` in from the left and from the bar's end; a pixel's
  // centre is half a pixel into it.
  const double lift = radius - from_edge - 0.5;
  const double across = std::sqrt(static_cast<double>(radius) * radius - lift * lift);
  return std::clamp(static_cast<int>(std::ceil(radius - 0.5 - across)), 0, width);
}

HandleRgb handle_solid_colour(const HandleLook& look, double seconds) {
  const double opacity = handle_opacity(look, seconds);
  const auto mix = [opacity](uint8_t part) {
    return static_cast<uint8_t>(std::lround(part * opacity + 255.0 * (1 - opacity)));
  };
  return {mix(look.red), mix(look.green), mix(look.blue)};
}

}  // namespace zul
