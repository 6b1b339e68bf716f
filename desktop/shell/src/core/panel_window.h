#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform.h"

namespace zul {

// Logical widths of the three modes.
struct PanelWidths {
  static constexpr uint32_t collapsed = 18;
  static constexpr uint32_t expanded = 460;
  static constexpr uint32_t wide = 780;
};

// How the window is created: every backend takes these and nothing of its own.
struct WindowSettings {
  static constexpr std::string_view label = "main";
  static constexpr std::string_view title = "ZUL";
  static constexpr std::string_view page = "index.html";
  // Logical pixels; the initial size is replaced at once by the collapsed placement.
  static constexpr uint32_t initial_width = PanelWidths::collapsed;
  static constexpr uint32_t initial_height = 800;
  static constexpr uint32_t minimum_width = PanelWidths::collapsed;
  static constexpr uint32_t minimum_height = 240;
};

inline constexpr Tint DARK_TINT{18, 20, 28, 120};
inline constexpr Tint LIGHT_TINT{244, 246, 252, 110};

// Logical width × scale, rounded half away from zero, clamped to 32 bits.
uint32_t physical_width(uint32_t logical_width, double scale);

// Docks the window to the right edge of its monitor's work area at `logical_width`.
Status place_panel(PanelWindow& window, uint32_t logical_width);

void apply_panel_frame(PanelWindow& window, bool open);

// The page's directions for a native resize drag, by their names.
std::optional<ResizeEdge> resize_edge(std::string_view direction);

struct ModeRequest {
  std::string mode;
  std::optional<bool> dark;
  std::optional<bool> keep_size;
  // false: an opening the user did not ask for (a request from another device) shows the panel
  // without taking the keyboard from the window the user is typing in.
  std::optional<bool> focus;
};

// The panel window as the shell has placed it. The page owns the mode; the shell only
// remembers whether the present geometry is its own placement, so that a change of the work
// area re-docks that placement and never moves a window the user placed.
class Panel {
 public:
  explicit Panel(PanelWindow& window) : window_(window) {}

  PanelWindow& window() { return window_; }

  // The collapsed handle and its frame, as set-up leaves them.
  Status collapse_at_start();
  Status set_mode(const ModeRequest& request);
  // Starts the user's resize drag while the panel is open; from then on the size is the user's.
  void start_resize_drag(std::string_view direction);
  // Docked bars or monitors changed: the shell's own placement follows the work area.
  void work_area_changed();

 private:
  Status dock(uint32_t logical_width);

  PanelWindow& window_;
  bool open_ = false;
  // The logical width of the shell's placement while it stands; nullopt once the user placed it.
  std::optional<uint32_t> docked_width_;
};

}  // namespace zul
