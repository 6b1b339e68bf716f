#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/platform.h"

namespace zul {

// Logical widths of the three modes.
struct PanelWidths {
  static constexpr uint32_t collapsed = 18;
  static constexpr uint32_t expanded = 460;
  static constexpr uint32_t wide = 780;
};

inline constexpr Tint DARK_TINT{18, 20, 28, 120};
inline constexpr Tint LIGHT_TINT{244, 246, 252, 110};

// Logical width × scale, rounded half away from zero, clamped to 32 bits.
uint32_t physical_width(uint32_t logical_width, double scale);

// Docks the window to the right edge of its monitor's work area at `logical_width`.
Status place_panel(PanelWindow& window, uint32_t logical_width);

void apply_panel_frame(PanelWindow& window, bool open);

struct ModeRequest {
  std::string mode;
  std::optional<bool> dark;
  std::optional<bool> keep_size;
};

Status set_mode(PanelWindow& window, const ModeRequest& request);

}  // namespace zul
