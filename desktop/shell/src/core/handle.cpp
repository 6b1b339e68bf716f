#include "core/handle.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zul {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Close to CSS ease-in-out over one half of the cycle: t * t * (3 - 2t), here its inverse, the
// time in the half at which the fade has gone `share` of its way.
double ease_in_out_time(double share) { return 0.5 - std::sin(std::asin(1.0 - 2.0 * share) / 3.0); }

// When each step of a cycle begins, as a share of the cycle: the fade crosses half-way between
// two levels going down, then again coming back.
constexpr std::size_t STEPS = HANDLE_PULSE_STEPS;
const std::array<double, 2 * STEPS>& step_changes() {
  static const auto changes = [] {
    std::array<double, 2 * STEPS> shares{};
    for (std::size_t step = 0; step < STEPS; ++step) {
      const double between = (static_cast<double>(step) + 0.5) / HANDLE_PULSE_STEPS;
      shares.at(step) = ease_in_out_time(between) / 2;
      shares.at(2 * STEPS - 1 - step) = 0.5 + ease_in_out_time(1.0 - between) / 2;
    }
    return shares;
  }();
  return changes;
}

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

HandlePulseStep handle_pulse_step(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  const double cycle = std::floor(seconds / HANDLE_PULSE_SECONDS);
  const double share = seconds / HANDLE_PULSE_SECONDS - cycle;
  const auto& changes = step_changes();
  const auto next = std::upper_bound(changes.begin(), changes.end(), share);
  const int begun = static_cast<int>(next - changes.begin());
  const int level = begun <= HANDLE_PULSE_STEPS ? begun : 2 * HANDLE_PULSE_STEPS - begun;
  const double until = next == changes.end() ? cycle + 1 + changes.front() : cycle + *next;
  return {level, until * HANDLE_PULSE_SECONDS};
}

double handle_level_opacity(int level) {
  const int bounded = std::clamp(level, 0, HANDLE_PULSE_STEPS);
  return 1.0 - (1.0 - HANDLE_PULSE_LOWEST) * bounded / HANDLE_PULSE_STEPS;
}

double handle_opacity(const HandleLook& look, double seconds) {
  if (!look.pulse || !look.animate) return 1.0;
  return handle_level_opacity(handle_pulse_step(seconds).level);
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
