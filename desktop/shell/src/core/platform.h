#pragma once

// The seam between the portable shell core and an operating system backend.
// Only backends under platform/ include system headers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/handle.h"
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

// The edge or corner a native resize drag moves.
enum class ResizeEdge { north, south, east, west, north_east, north_west, south_east, south_west };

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
  // Takes the keyboard and brings the window to the front.
  virtual Status focus() = 0;
  // While the window still holds the keyboard, hands it back to the window that held it before the
  // last `focus`. A backend that cannot tell leaves the focus to the system.
  virtual Status give_back_focus() { return success(); }
  // Hands the pointer to the system's resize drag of `edge`.
  virtual Status begin_resize_drag(ResizeEdge edge) = 0;
  // Hides the window from screen capture or lets it be captured. Answers whether the system
  // honoured the request; fails only when the window has no native handle.
  virtual Result<bool> set_capture_excluded(bool excluded) = 0;
  // A backend that draws the collapsed handle itself (so the page need not animate it) answers
  // true to `show_handle`; the others leave the handle to the page.
  virtual void show_collapsed(bool collapsed) { (void)collapsed; }
  virtual bool show_handle(const HandleLook& look) {
    (void)look;
    return false;
  }
};

// What the system tells about a file or folder, without reading it.
struct FileFacts {
  bool regular = true;  // a plain file: not a pipe, device, socket, folder or link
  bool folder = false;
  bool link = false;  // the name itself is a link (only `Files::describe` reports links)
  uint64_t size = 0;
  bool owned_by_user = true;
  bool others_may_read = false;   // anyone but the owner
  bool others_may_write = false;  // anyone but the owner
};

// A file opened for reading.
class OpenedFile {
 public:
  virtual ~OpenedFile() = default;
  [[nodiscard]] virtual FileFacts facts() const = 0;
  // Reads up to `limit` bytes from the start; fails with the OS error's text.
  virtual Result<std::string> read(std::size_t limit) = 0;
};

// A file being written from its start, in parts.
class WrittenFile {
 public:
  virtual ~WrittenFile() = default;
  virtual Status append(std::string_view bytes) = 0;
  // Writes out what is held and closes; the file is whole only when this succeeds.
  virtual Status close() = 0;
};

// File access as the shell's commands report it: the OS error's text on failure.
class Files {
 public:
  virtual ~Files() = default;
  // Opens for reading without ever waiting: a pipe or device at the path must not block. With
  // `follow_link` false, a link at the path itself fails to open.
  virtual Result<std::unique_ptr<OpenedFile>> open(const std::filesystem::path& path, bool follow_link) = 0;
  // Describes the name itself: a link is reported as a link, not followed.
  virtual Result<FileFacts> describe(const std::filesystem::path& path) = 0;
  // Whether anything has the name (a link counts, followed or not); false only when the system
  // says it is not there, any other failure is the OS error's text.
  virtual Result<bool> exists(const std::filesystem::path& path) = 0;
  // Creates the missing folders on the way, then writes `content` whole, replacing the file.
  virtual Status write(const std::filesystem::path& path, std::string_view content) = 0;
  // Creates a file that is not there yet, for writing in parts; fails when anything already has
  // the name, so nothing is ever written over.
  virtual Result<std::unique_ptr<WrittenFile>> create_new(const std::filesystem::path& path) {
    (void)path;
    return fail("files cannot be written in parts here");
  }
  // Removes a file (a download that did not finish).
  virtual Status remove(const std::filesystem::path& path) {
    (void)path;
    return fail("files cannot be removed here");
  }
};

// Where the control plane keeps the token and how it protected it.
class TokenVault {
 public:
  virtual ~TokenVault() = default;
  // The token file's name in the project root's `secrets` folder.
  [[nodiscard]] virtual std::string file_name() const = 0;
  // True when the protection itself ties the token to this user (a blob only this user can
  // unprotect): then who else may read the file or its folder no longer matters.
  [[nodiscard]] virtual bool binds_token_to_user() const { return false; }
  // Undoes the control plane's protection; fails with the complete error text.
  virtual Result<std::string> unprotect(std::string bytes) = 0;
};

// One settings page the page may ask for, with the address the Windows Settings app knows.
struct SettingsPage {
  std::string_view name;
  std::string_view uri;
};

// The panel data folder under a project root: browser data, accent and screenshot permission.
inline std::filesystem::path panel_data_folder(const std::filesystem::path& project_root) {
  return project_root / ".tools" / "desktop-webview";
}

// The rest of the desktop the commands reach.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // The variable's value when set and valid Unicode.
  [[nodiscard]] virtual std::optional<std::string> environment(const char* name) const = 0;
  [[nodiscard]] virtual std::filesystem::path project_root() const = 0;
  // Where the panel keeps its data: the panel data folder under the project root, unless the
  // backend knows better (an installed program, whose project root is out of reach).
  [[nodiscard]] virtual std::filesystem::path data_folder() const { return panel_data_folder(project_root()); }
  // Starts the desktop's settings for `page` without waiting; answers what was opened.
  virtual Result<std::string> open_settings(const SettingsPage& page) = 0;
  // Ends the application with status 0.
  virtual void quit() = 0;
};

}  // namespace zul
