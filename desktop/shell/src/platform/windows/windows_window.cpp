#include "platform/windows/windows_window.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <cmath>
#include <string>

#include "platform/windows/windows_text.h"

namespace zul::windows_backend {
namespace {

constexpr const wchar_t* WINDOW_CLASS = L"ZULPanelWindow";
constexpr double BASE_DPI = 96.0;
constexpr const char* NO_HANDLE = "the panel window has no native handle";

// The composition attribute behind the acrylic blur of Windows 10 and 11: not in any header,
// so its shape is declared here.
enum : DWORD { ACCENT_DISABLED = 0, ACCENT_ENABLE_ACRYLICBLURBEHIND = 4, ACCENT_POLICY_ATTRIBUTE = 19 };
struct AccentPolicy {
  DWORD state;
  DWORD flags;
  DWORD colour;  // 0xAABBGGRR
  DWORD animation;
};
struct CompositionAttribute {
  DWORD attribute;
  void* data;
  SIZE_T size;
};
using SetCompositionAttribute = BOOL(WINAPI*)(HWND, CompositionAttribute*);

double scale_of(HMONITOR monitor) {
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
    return 1.0;
  }
  return dpi_x / BASE_DPI;
}

Result<std::optional<MonitorInfo>> describe_monitor(HMONITOR monitor) {
  if (monitor == nullptr) return std::optional<MonitorInfo>();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info) == FALSE) return fail(last_error_text());
  const RECT& work = info.rcWork;
  MonitorInfo described;
  described.work_area = {static_cast<int32_t>(work.left), static_cast<int32_t>(work.top),
                         static_cast<uint32_t>(work.right - work.left), static_cast<uint32_t>(work.bottom - work.top)};
  described.scale = scale_of(monitor);
  return std::optional<MonitorInfo>(described);
}

Status dwm_attribute(HWND window, DWORD attribute, DWORD value) {
  const HRESULT result = DwmSetWindowAttribute(window, attribute, &value, sizeof value);
  if (FAILED(result)) return fail(os_error_text(static_cast<unsigned long>(result)));
  return success();
}

WindowEvents* events_of(HWND window) {
  return reinterpret_cast<WindowEvents*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK panel_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  WindowEvents* events = events_of(window);
  switch (message) {
    case WM_NCCALCSIZE:
      // No frame at all: the sizing border, while there is one, takes no room.
      if (wparam == TRUE) return 0;
      break;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const double scale = scale_of(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY));
      limits->ptMinTrackSize.x = static_cast<LONG>(std::floor(WindowSettings::minimum_width * scale));
      limits->ptMinTrackSize.y = static_cast<LONG>(std::floor(WindowSettings::minimum_height * scale));
      return 0;
    }
    case WM_SIZE:
      if (events != nullptr) {
        RECT client{};
        GetClientRect(window, &client);
        events->on_resized(client);
      }
      return 0;
    case WM_DPICHANGED: {
      // The suggested rectangle keeps a window the user placed where it was; the shell's own
      // placement is then redone at the new scale.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (events != nullptr) events->on_work_area_changed();
      return 0;
    }
    case WM_DISPLAYCHANGE:
      if (events != nullptr) events->on_work_area_changed();
      return 0;
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETWORKAREA && events != nullptr) events->on_work_area_changed();
      return 0;
    case WM_HOTKEY:
      if (events != nullptr) events->on_hotkey(wparam, lparam);
      return 0;
    case WM_SETFOCUS:
      if (events != nullptr) events->on_focused();
      return 0;
    case WM_DESTROY:
      if (events != nullptr) events->on_destroyed();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

ATOM register_window_class() {
  static const ATOM registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = panel_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's icon (resource 1) where the executable has one.
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
    // No background brush: what the page does not paint stays see-through.
    window_class.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&window_class);
  }();
  return registered;
}

}  // namespace

bool is_dark(const Tint& tint) {
  // Rec. 601 luma of the tint's colour.
  return 299 * tint.red + 587 * tint.green + 114 * tint.blue < 128 * 1000;
}

DWORD accent_colour(const Tint& tint) {
  return (static_cast<DWORD>(tint.alpha) << 24U) | (static_cast<DWORD>(tint.blue) << 16U) |
         (static_cast<DWORD>(tint.green) << 8U) | tint.red;
}

WPARAM sizing_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::west:
      return WMSZ_LEFT;
    case ResizeEdge::east:
      return WMSZ_RIGHT;
    case ResizeEdge::north:
      return WMSZ_TOP;
    case ResizeEdge::north_west:
      return WMSZ_TOPLEFT;
    case ResizeEdge::north_east:
      return WMSZ_TOPRIGHT;
    case ResizeEdge::south:
      return WMSZ_BOTTOM;
    case ResizeEdge::south_west:
      return WMSZ_BOTTOMLEFT;
    case ResizeEdge::south_east:
      return WMSZ_BOTTOMRIGHT;
  }
  return WMSZ_LEFT;
}

Result<HWND> create_panel_window(WindowEvents& events) {
  if (register_window_class() == 0) return fail(last_error_text());
  const double scale = scale_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  const std::wstring title = wide(WindowSettings::title);
  // Tool window: no taskbar button. Sizing border: resizable when created, as the settings ask.
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WINDOW_CLASS, title.c_str(),
                                WS_POPUP | WS_THICKFRAME | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                static_cast<int>(physical_width(WindowSettings::initial_width, scale)),
                                static_cast<int>(physical_width(WindowSettings::initial_height, scale)), nullptr,
                                nullptr, GetModuleHandleW(nullptr), &events);
  if (window == nullptr) return fail(last_error_text());
  // See-through where the page is: the glass reaches over the whole window. Cosmetic.
  const MARGINS everywhere{-1, -1, -1, -1};
  (void)DwmExtendFrameIntoClientArea(window, &everywhere);
  // Not shown yet: the shell shows it once it is placed, so no frame is drawn anywhere else.
  return window;
}

Result<HWND> Win32PanelWindow::native() const {
  if (window_ == nullptr || IsWindow(window_) == FALSE) return fail(NO_HANDLE);
  return window_;
}

Result<std::optional<MonitorInfo>> Win32PanelWindow::current_monitor() {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  return describe_monitor(MonitorFromWindow(window.value(), MONITOR_DEFAULTTONULL));
}

Result<std::optional<MonitorInfo>> Win32PanelWindow::primary_monitor() {
  return describe_monitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

Status Win32PanelWindow::set_inner_size(uint32_t width, uint32_t height) {
  if (SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) == FALSE) {
    return fail(last_error_text());
  }
  return success();
}

Status Win32PanelWindow::set_position(int32_t x, int32_t y) {
  if (SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) == FALSE) {
    return fail(last_error_text());
  }
  return success();
}

Status Win32PanelWindow::set_resizable(bool resizable) {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
  const LONG_PTR wanted = resizable ? (style | WS_THICKFRAME) : (style & ~static_cast<LONG_PTR>(WS_THICKFRAME));
  if (wanted == style) return success();
  SetWindowLongPtrW(window_, GWL_STYLE, wanted);
  // The frame changed; the window keeps its place and size.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return success();
}

Status Win32PanelWindow::set_backdrop(std::optional<Tint> tint) {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  // Windows 11: the documented system backdrop (acrylic, as for a transient window), dark or
  // light after the tint, which it takes no other part of.
  if (tint) {
    const BOOL dark = is_dark(*tint) ? TRUE : FALSE;
    (void)DwmSetWindowAttribute(window_, DWM_USE_DARK_MODE, &dark, sizeof dark);
  }
  const DWORD backdrop = tint ? DWM_BACKDROP_ACRYLIC : DWM_BACKDROP_NONE;
  if (SUCCEEDED(DwmSetWindowAttribute(window_, DWM_SYSTEM_BACKDROP, &backdrop, sizeof backdrop))) return success();
  // Older systems: the composition attribute, which makes the window lag while it is resized.
  auto set = reinterpret_cast<SetCompositionAttribute>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetWindowCompositionAttribute")));
  if (set == nullptr) return fail("this Windows has no acrylic backdrop");
  AccentPolicy policy{tint ? ACCENT_ENABLE_ACRYLICBLURBEHIND : ACCENT_DISABLED, 0, tint ? accent_colour(*tint) : 0, 0};
  CompositionAttribute attribute{ACCENT_POLICY_ATTRIBUTE, &policy, sizeof policy};
  if (set(window_, &attribute) == FALSE) return fail(last_error_text());
  return success();
}

Status Win32PanelWindow::set_rounded_corners(bool rounded) {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  return dwm_attribute(window_, DWM_WINDOW_CORNER_PREFERENCE, rounded ? DWM_CORNERS_ROUND : DWM_CORNERS_SQUARE);
}

Status Win32PanelWindow::remove_border_line() {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  return dwm_attribute(window_, DWM_BORDER_COLOR, DWM_COLOR_NONE);
}

Status Win32PanelWindow::focus() {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  if (SetForegroundWindow(window_) != FALSE && GetForegroundWindow() == window_) {
    SetFocus(window_);
    return success();
  }
  // The foreground lock refuses a process that did not receive the last input (the page's call
  // comes after the hotkey press, and another click may lie between), and it refuses quietly.
  // Sharing the input state of the foreground window's thread for a moment lifts the lock.
  const DWORD own_thread = GetCurrentThreadId();
  HWND foreground = GetForegroundWindow();
  const DWORD foreground_thread = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  // Never with a program that does not answer: sharing its input state would make the focus
  // change wait for it, and the panel with it.
  const bool joined = foreground_thread != 0 && foreground_thread != own_thread &&
                      IsHungAppWindow(foreground) == FALSE &&
                      AttachThreadInput(own_thread, foreground_thread, TRUE) != FALSE;
  BringWindowToTop(window_);
  SetForegroundWindow(window_);
  SetFocus(window_);
  if (joined) AttachThreadInput(own_thread, foreground_thread, FALSE);
  if (GetForegroundWindow() != window_) return fail("the panel could not take the focus");
  return success();
}

Status Win32PanelWindow::begin_resize_drag(ResizeEdge edge) {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  // The system's sizing loop is modal; posted, it starts once the page's call has returned.
  ReleaseCapture();
  if (PostMessageW(window_, WM_SYSCOMMAND, SC_SIZE | sizing_edge(edge), 0) == FALSE) return fail(last_error_text());
  return success();
}

Result<bool> Win32PanelWindow::set_capture_excluded(bool excluded) {
  auto window = native();
  if (!window.ok()) return fail(window.error());
  // Versions before Windows 10 2004 refuse the exclusion; the answer says so.
  return SetWindowDisplayAffinity(window_, excluded ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE) != FALSE;
}

}  // namespace zul::windows_backend
