#pragma once

#include <windows.h>

#include <optional>

#include "core/panel_window.h"
#include "core/platform.h"

namespace zul::windows_backend {

// Window-manager attributes and values that older SDK headers (MinGW's among them) lack.
inline constexpr DWORD DWM_WINDOW_CORNER_PREFERENCE = 33;
inline constexpr DWORD DWM_BORDER_COLOR = 34;
inline constexpr DWORD DWM_CORNERS_SQUARE = 1;  // do not round
inline constexpr DWORD DWM_CORNERS_ROUND = 2;
inline constexpr DWORD DWM_COLOR_NONE = 0xFFFFFFFE;
inline constexpr DWORD DWM_USE_DARK_MODE = 20;    // DWMWA_USE_IMMERSIVE_DARK_MODE
inline constexpr DWORD DWM_SYSTEM_BACKDROP = 38;  // DWMWA_SYSTEMBACKDROP_TYPE (Windows 11 22H2 on)
inline constexpr DWORD DWM_BACKDROP_NONE = 1;     // DWMSBT_NONE
inline constexpr DWORD DWM_BACKDROP_ACRYLIC = 3;  // DWMSBT_TRANSIENTWINDOW

// What the panel's window tells the shell.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void on_resized(const RECT& client) = 0;
  // Docked bars, monitors or their scale changed.
  virtual void on_work_area_changed() = 0;
  virtual void on_hotkey(WPARAM id, LPARAM keys) = 0;
  virtual void on_focused() = 0;
  virtual void on_destroyed() = 0;
};

// The panel's window as the settings ask: borderless, always on top, no taskbar button, sized
// 18 × 800 logical pixels until it is placed; hidden until the shell shows it, placed.
Result<HWND> create_panel_window(WindowEvents& events);

// The core's window operations on a Win32 window. The window has no frame, so its inner size
// is its whole size; positions and sizes are physical pixels, as the process is aware of each
// monitor's scale.
class Win32PanelWindow final : public PanelWindow {
 public:
  explicit Win32PanelWindow(HWND window) : window_(window) {}

  Result<std::optional<MonitorInfo>> current_monitor() override;
  Result<std::optional<MonitorInfo>> primary_monitor() override;
  Status set_inner_size(uint32_t width, uint32_t height) override;
  Status set_position(int32_t x, int32_t y) override;
  Status set_resizable(bool resizable) override;
  // The system's acrylic backdrop where Windows has one (11, 22H2 on), dark or light after the
  // tint; else a tinted acrylic blur through the composition attribute of Windows 10.
  Status set_backdrop(std::optional<Tint> tint) override;
  Status set_rounded_corners(bool rounded) override;
  Status remove_border_line() override;
  // Brings the window to the foreground even when the foreground lock would refuse it.
  Status focus() override;
  Status begin_resize_drag(ResizeEdge edge) override;
  Result<bool> set_capture_excluded(bool excluded) override;

  [[nodiscard]] HWND handle() const { return window_; }

 private:
  Result<HWND> native() const;

  HWND window_;
};

// Whether `tint` asks for the dark backdrop.
bool is_dark(const Tint& tint);

// The accent colour word (0xAABBGGRR) the composition attribute takes for `tint`.
DWORD accent_colour(const Tint& tint);

// The WMSZ_ edge of the system's sizing loop for `edge`.
WPARAM sizing_edge(ResizeEdge edge);

}  // namespace zul::windows_backend
