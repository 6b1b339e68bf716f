#pragma once

// The seam between the portable shell core and an operating system backend.
// Only backends under platform/ include system headers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace zul {

// Physical pixels.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct MonitorInfo {
  Rect work_area;
  double scale = 1.0;
};

// Backdrop tint of the open panel.
struct Tint {
  uint8_t red, green, blue, alpha;
};

// The window operations that placement and modes need.
class PanelWindow {
 public:
  virtual ~PanelWindow() = default;
  virtual Result<std::optional<MonitorInfo>> current_monitor() = 0;
  virtual Result<std::optional<MonitorInfo>> primary_monitor() = 0;
  virtual Status set_inner_size(uint32_t width, uint32_t height) = 0;
  virtual Status set_position(int32_t x, int32_t y) = 0;
  // Cosmetic calls: failures are ignored by the core.
  virtual Status set_resizable(bool resizable) = 0;
  virtual Status set_backdrop(std::optional<Tint> tint) = 0;
  virtual Status set_rounded_corners(bool rounded) = 0;
  virtual Status remove_border_line() = 0;
  virtual Status focus() = 0;
};

// Reading a file the way the shell's commands report it: text of the OS error on failure.
class Files {
 public:
  virtual ~Files() = default;
  virtual Result<std::string> read(const std::filesystem::path& path) = 0;
};

}  // namespace zul
