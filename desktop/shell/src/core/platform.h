#pragma once

// The seam between the portable shell core and an operating system backend.
// Only backends under platform/ include system headers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// The window operations that placement, modes and capture exclusion need.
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
  // Hides the window from screen capture or lets it be captured. Answers whether the system
  // honoured the request; fails only when the window has no native handle.
  virtual Result<bool> set_capture_excluded(bool excluded) = 0;
};

// File access as the shell's commands report it: the OS error's text on failure.
class Files {
 public:
  virtual ~Files() = default;
  virtual Result<std::string> read(const std::filesystem::path& path) = 0;
  // Creates the missing folders on the way, then writes `content` whole, replacing the file.
  virtual Status write(const std::filesystem::path& path, std::string_view content) = 0;
};

// The token file as it lies on disk.
struct StoredToken {
  std::string bytes;
  // False when other users may read the file or another user owns it.
  bool private_to_user = true;
};

// Where the control plane keeps the token and how it protected it.
class TokenVault {
 public:
  virtual ~TokenVault() = default;
  // The token file's name in the project root's `secrets` folder.
  [[nodiscard]] virtual std::string file_name() const = 0;
  // Fails with the OS error's text.
  virtual Result<StoredToken> read(const std::filesystem::path& path) = 0;
  // Undoes the control plane's protection; fails with the complete error text.
  virtual Result<std::string> unprotect(std::string bytes) = 0;
};

// One settings page the page may ask for, with the address the Windows Settings app knows.
struct SettingsPage {
  std::string_view name;
  std::string_view uri;
};

// The rest of the desktop the commands reach.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // The variable's value when set and valid Unicode.
  [[nodiscard]] virtual std::optional<std::string> environment(const char* name) const = 0;
  [[nodiscard]] virtual std::filesystem::path project_root() const = 0;
  // Starts the desktop's settings for `page` without waiting; answers what was opened.
  virtual Result<std::string> open_settings(const SettingsPage& page) = 0;
  // Ends the application with status 0.
  virtual void quit() = 0;
};

}  // namespace zul
