// The panel's Win32 window as start-up leaves it and as the page's commands change it, on the
// real desktop (Wine's here), with a recording stand-in for the browser view.

#include <windows.h>

#include <dwmapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/file_download.h"
#include "core/panel_window.h"
#include "core/policy.h"
#include "core/startup.h"
#include "core/utf8.h"
#include "loopback_server.h"
#include "platform/windows/windows_hotkey.h"
#include "platform/windows/windows_shell.h"
#include "platform/windows/windows_system.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_token.h"
#include "platform/windows/windows_web_host.h"
#include "platform/windows/windows_window.h"
#include "windows_test_support.h"

namespace zul::windows_backend {
namespace {

using nlohmann::json;

// What the shell gave the browser view, and what it asked of it.
struct RecordedHost {
  // Taken over whole from the shell, callbacks included: tests call setup.bridge as the page would
  // and setup.failed as a dying view would.
  WebHostSetup setup;
  std::vector<std::string> events;
  int focused = 0;
  RECT bounds{};
  // Starts true so that the check for a hidden window at start fails if create_web_host is never
  // reached.
  bool window_shown_at_start = true;
  // True between construction and destruction of the RecordingHost, which lets the fatal message
  // callback note whether a view still existed at that moment.
  bool live = false;
};
// Points at the running fixture's host from SetUp to TearDown. RecordingHost and create_web_host
// use it without a null check, so a shell must not create or destroy its view outside that span.
RecordedHost* recorded = nullptr;

// Draws nothing and loads no page; each call from the shell is written through `recorded`, so the
// notes outlive the view and can be read after the shell has gone.
class RecordingHost final : public WebHost {
 public:
  RecordingHost() { recorded->live = true; }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  ~RecordingHost() override { recorded->live = false; }
  void resize(const RECT& client) override { recorded->bounds = client; }
  void focus() override { ++recorded->focused; }
  void emit(const std::string& event, const json& payload) override {
    recorded->events.push_back(event + " " + payload.dump());
  }
};

}  // namespace

// Sits outside the unnamed namespace so that it has external linkage and the shell's own call to
// create_web_host lands here.
Result<std::unique_ptr<WebHost>> create_web_host(WebHostSetup setup) {
  // Visibility is sampled at the moment the shell asks for its view, and before `setup` is moved
  // from; later the window is shown and the answer would be lost.
  recorded->window_shown_at_start = IsWindowVisible(setup.window) != FALSE;
  recorded->setup = std::move(setup);
  return std::unique_ptr<WebHost>(std::make_unique<RecordingHost>());
}

namespace {

// The address invoke passes by default, which the bridge accepts; a page from example.com gets an
// error reply instead.
constexpr const char* PAGE = "https://zul.localhost/index.html";

RECT window_rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// The monitor's area without the taskbar, in screen coordinates. GetMonitorInfoW fails unless
// cbSize is filled in first, and a window off every monitor is measured against the primary one.
RECT work_area_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

// Falls back to 1.0 when the monitor query fails or finds none. Tests compare literal pixel widths
// such as 18 and 460 only when this is 1.0.
double scale_of(HWND window) {
  auto monitor = Win32PanelWindow(window).current_monitor();
  return monitor.ok() && monitor.value() ? monitor.value()->scale : 1.0;
}

// Owns a real shell over a fresh project root. SetUp only opens it; a test calls set_up_panel
// itself, which lets the start-up tests hand the same shell to run_shell instead.
class PanelShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the shell is made and opened, because creating the view writes through
    // this pointer.
    recorded = &host;
    root = testing::fresh_folder("shell");
    SetEnvironmentVariableW(L"ZUL_PROJECT_ROOT", root.wstring().c_str());
    // A null value deletes the variable, so one inherited from the developer's environment cannot
    // switch the capture tests to test mode.
    SetEnvironmentVariableW(L"ZUL_ALLOW_CAPTURE", nullptr);
    // Collects fatal messages instead of showing them, and takes a snapshot of window and view at
    // that instant, since both may be gone by the time run_shell returns.
    shell = make_windows_shell([this](const std::string& message) {
      fatal.push_back(message);
      // What is on screen under the message.
      panel_at_message = FindWindowW(L"ZULPanelWindow", nullptr);
      host_live_at_message = host.live;
    });
    ASSERT_TRUE(shell->open().ok());
  }
  void TearDown() override {
    // The shell goes first: destroying its view writes to `recorded`, which must still point at
    // the host, and files it holds open under the root would make remove_all fail.
    shell.reset();
    recorded = nullptr;
    SetEnvironmentVariableW(L"ZUL_PROJECT_ROOT", nullptr);
    std::filesystem::remove_all(root);
  }

  // Runs the core's own set-up against the opened shell and keeps the native handle. An ASSERT
  // here leaves only this helper, not the test that called it, so after a failure the test goes on
  // with a null window.
  void set_up_panel() {
    const auto ready = panel_setup(*shell, shell->files(), shell->desktop());
    ASSERT_TRUE(ready.ok()) << ready.error();
    window = dynamic_cast<Win32PanelWindow&>(shell->panel().window()).handle();
    ASSERT_NE(window, nullptr);
  }

  // Sends one command the way the page does; answers the reply envelope.
  json invoke(const std::string& name, const json& args = json::object(), const std::string& page = PAGE) {
    // Static, so the ids keep rising over all tests in the process and no two commands share one.
    static int id = 0;
    const json message = {{"kind", "invoke"}, {"id", ++id}, {"name", name}, {"args", args}};
    // Calls the bridge directly on the test's thread, so the command's effect on the window can be
    // checked as soon as this returns. An empty reply becomes a null JSON value, which is what
    // quit_panel gives.
    auto reply = host.setup.bridge(message.dump(), page);
    return reply ? json::parse(*reply) : json();
  }

  // The window's rectangle as the core would place it at `logical_width`.
  RECT docked(uint32_t logical_width) const {
    // Right edge, top and bottom come from the work area; only the left edge depends on the mode.
    // At scale 1.0 with a work area from 0 to 1920, the collapsed width of 18 gives left 1902 and
    // right 1920.
    const RECT work = work_area_of(window);
    const auto width = static_cast<LONG>(physical_width(logical_width, scale_of(window)));
    return {work.right - width, work.top, work.right, work.bottom};
  }

  // Declared before `shell`, so it is destroyed after it: the shell's view writes here until its
  // destructor has run.
  RecordedHost host;
  std::filesystem::path root;
  std::vector<std::string> fatal;
  HWND panel_at_message = nullptr;
  bool host_live_at_message = false;
  std::unique_ptr<ShellApplication> shell;
  HWND window = nullptr;
};

// Compares edge by edge so that a failure names the edge that is off, and goes on after a mismatch
// to show the others too.
void expect_rect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST_F(PanelShell, SetUpLeavesABorderlessTopmostHandleWithoutTaskbarButtonOrFocus) {
  // Taken before set-up, as the later check needs the window that had the focus until then.
  HWND before = GetForegroundWindow();
  set_up_panel();
  wchar_t title[16] = {};
  GetWindowTextW(window, title, 16);
  EXPECT_EQ(narrow(title), "ZUL");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  EXPECT_NE(style & WS_POPUP, 0U);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so comparing with zero demands that neither
  // is set.
  EXPECT_EQ(style & WS_CAPTION, 0U);
  EXPECT_EQ(style & WS_THICKFRAME, 0U) << "collapsed: not resizable";
  EXPECT_NE(style & WS_VISIBLE, 0U);
  EXPECT_NE(extended & WS_EX_TOPMOST, 0U);
  EXPECT_NE(extended & WS_EX_TOOLWINDOW, 0U) << "no taskbar button";
  EXPECT_EQ(extended & WS_EX_APPWINDOW, 0U);
  EXPECT_EQ(GetForegroundWindow(), before) << "set-up does not focus the panel";
  EXPECT_FALSE(host.window_shown_at_start) << "nothing is drawn before the window is placed";

  // Docked to the right edge of the work area, 18 logical pixels wide, inner size = window size.
  expect_rect(window_rect(window), docked(PanelWidths::collapsed));
  if (scale_of(window) == 1.0) {
    const RECT work = work_area_of(window);
    EXPECT_EQ(window_rect(window).right - window_rect(window).left, 18);
    EXPECT_EQ(window_rect(window).bottom - window_rect(window).top, work.bottom - work.top);
  }
  // With no frame, client and window width must agree; a leftover border would make the client
  // area narrower than the docked width.
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, docked(PanelWidths::collapsed).right - docked(PanelWidths::collapsed).left);
  // A client rectangle starts at 0, so its right edge is also its width.
  EXPECT_EQ(host.bounds.right, client.right) << "the view fills the window";

  // The browser view gets the panel data folder and the app origin's bridge.
  EXPECT_EQ(host.setup.window, window);
  EXPECT_EQ(host.setup.data_folder, root / ".tools" / "desktop-webview");
}

TEST_F(PanelShell, ModesPlaceTheWindowAndOpenOnesTakeTheFocus) {
  set_up_panel();
  EXPECT_EQ(invoke("set_mode", {{"mode", "expanded"}, {"dark", true}})["ok"], true);
  expect_rect(window_rect(window), docked(PanelWidths::expanded));
  if (scale_of(window) == 1.0) {
    EXPECT_EQ(window_rect(window).right - window_rect(window).left, 460);
  }
  EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0) << "open: resizable";
  EXPECT_EQ(GetForegroundWindow(), window);
  // At least once rather than exactly once: the window's own activation may pass the focus on as
  // well.
  EXPECT_GE(host.focused, 1) << "the page gets the keyboard";

  EXPECT_EQ(invoke("set_mode", {{"mode", "wide"}})["ok"], true);
  expect_rect(window_rect(window), docked(PanelWidths::wide));
  // Mode names are matched with their case: "Wide" is not "wide", yet it is no error either, and
  // the panel ends at the expanded width.
  EXPECT_EQ(invoke("set_mode", {{"mode", "Wide"}})["ok"], true);
  expect_rect(window_rect(window), docked(PanelWidths::expanded));

  // Where the user put it, an open panel stays with keepSize.
  SetWindowPos(window, nullptr, 100, 50, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(invoke("set_mode", {{"mode", "expanded"}, {"keepSize", true}})["ok"], true);
  // Position 100, 50 with size 500 by 400 gives right 600 and bottom 450. None of these edges
  // matches a docked panel, so any placement by the shell would show.
  expect_rect(window_rect(window), RECT{100, 50, 600, 450});

  // Collapsing always docks the handle, keepSize or not.
  EXPECT_EQ(invoke("set_mode", {{"mode", "collapsed"}, {"keepSize", true}})["ok"], true);
  expect_rect(window_rect(window), docked(PanelWidths::collapsed));
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0);

  // A mode that is not a string is refused as a whole, unlike an unknown name, and the window
  // stays where it was.
  const json refused = invoke("set_mode", {{"mode", 5}});
  EXPECT_EQ(refused["ok"], false);
  expect_rect(window_rect(window), docked(PanelWidths::collapsed));
}

// A docked placement follows the work area and the display; a window the user placed stays.
TEST_F(PanelShell, TheShellsOwnPlacementIsRedoneWhenTheWorkAreaOrDisplayChanges) {
  set_up_panel();
  for (const UINT change : {UINT{WM_SETTINGCHANGE}, UINT{WM_DISPLAYCHANGE}}) {
    SetWindowPos(window, nullptr, 10, 10, 30, 300, SWP_NOZORDER | SWP_NOACTIVATE);  // as if the area moved
    // wParam means something different for each message: the setting that changed for
    // WM_SETTINGCHANGE, the colour depth in bits for WM_DISPLAYCHANGE. SendMessageW returns after
    // the window procedure has handled it, so no pumping is needed before the check.
    SendMessageW(window, change, change == WM_SETTINGCHANGE ? SPI_SETWORKAREA : 32, 0);
    expect_rect(window_rect(window), docked(PanelWidths::collapsed));
  }
  EXPECT_EQ(invoke("set_mode", {{"mode", "expanded"}, {"keepSize", true}})["ok"], true);
  SetWindowPos(window, nullptr, 100, 50, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  // The same message that redocked the handle above must now change nothing, since the last
  // placement was the user's and not the shell's.
  SendMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  expect_rect(window_rect(window), RECT{100, 50, 600, 450});
}

// The page's call comes after the hotkey press; another program may hold the foreground then.
TEST_F(PanelShell, AnOpenPanelTakesTheForegroundFromAnotherThreadsWindow) {
  set_up_panel();
  // Both events are manual-reset and so stay signalled once set: `finish` is polled repeatedly in
  // the other thread, and a signal that comes before the wait is not lost.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([ready, finish] {
    // Created inside the thread because a window belongs to the thread that made it; only that
    // thread can pump its messages and destroy it.
    HWND front = CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(front);
    SetEvent(ready);
    // The thread has to keep pumping while it owns the foreground, or messages sent to its window
    // during the switch would wait for an answer. The 20 seconds bound the test if `finish` is
    // never set.
    testing::pump_until([finish] { return WaitForSingleObject(finish, 0) == WAIT_OBJECT_0; }, 20000);
    DestroyWindow(front);
  });
  WaitForSingleObject(ready, 10000);
  // Checks the starting point: if the panel already had the foreground, the check after set_mode
  // would prove nothing.
  EXPECT_NE(GetForegroundWindow(), window);
  EXPECT_EQ(invoke("set_mode", {{"mode", "expanded"}})["ok"], true);
  EXPECT_EQ(GetForegroundWindow(), window);
  // Signalled before the join, which would otherwise last until the thread's own timeout. The
  // handles are closed after the join because the thread still waits on one of them.
  SetEvent(finish);
  other.join();
  CloseHandle(ready);
  CloseHandle(finish);
}

TEST_F(PanelShell, APageOfAnotherOriginIsNotAnswered) {
  set_up_panel();
  const json reply = invoke("set_mode", {{"mode", "wide"}}, "https://example.com/");
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], "the ZUL shell only answers its own page");
  expect_rect(window_rect(window), docked(PanelWidths::collapsed));
}

// Sends each stroke in its own SendInput call, in list order; `true` is key down and `false` key
// up. The input goes to the whole desktop, so every sequence must release what it pressed or the
// keys stay down for the tests that follow.
void keys(std::initializer_list<std::pair<WORD, bool>> strokes) {
  for (const auto& [key, down] : strokes) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
  }
}

// Real key input through the system's hotkey handling: one toggle per press, none for repeats
// while the combination is held, none for other combinations.
TEST_F(PanelShell, EachPressOfTheHotkeySendsTheToggleEventOnce) {
  set_up_panel();
  // Counts every event the view was given, not just toggles, so an unexpected event also breaks
  // the counts below.
  const auto toggles = [this] { return host.events.size(); };
  // The condition is never met, so this pumps messages for the full 300 milliseconds. Showing that
  // no event comes needs such a fixed wait; there is nothing to wait for.
  const auto settle = [] { testing::pump_until([] { return false; }, 300); };
  // The user types into another program when pressing the hotkey.
  HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(other);

  keys({{VK_CONTROL, true}, {VK_MENU, true}, {VK_SPACE, true}});
  ASSERT_TRUE(testing::pump_until([&] { return toggles() == 1; }));
  keys({{VK_SPACE, true}, {VK_SPACE, true}, {VK_SPACE, true}});  // held: the keyboard repeats
  settle();
  EXPECT_EQ(toggles(), 1U);
  keys({{VK_SPACE, false}, {VK_MENU, false}, {VK_CONTROL, false}});

  keys({{VK_CONTROL, true},
        {VK_MENU, true},
        {VK_SPACE, true},
        {VK_SPACE, false},
        {VK_MENU, false},
        {VK_CONTROL, false}});
  ASSERT_TRUE(testing::pump_until([&] { return toggles() == 2; }));

  // One modifier too many, then one too few. Both are sent before a single settle, and the list of
  // events must still hold just the two earlier toggles.
  keys({{VK_CONTROL, true},
        {VK_SHIFT, true},
        {VK_MENU, true},
        {VK_SPACE, true},
        {VK_SPACE, false},
        {VK_MENU, false},
        {VK_SHIFT, false},
        {VK_CONTROL, false}});
  keys({{VK_CONTROL, true}, {VK_SPACE, true}, {VK_SPACE, false}, {VK_CONTROL, false}});
  settle();
  EXPECT_EQ(host.events, (std::vector<std::string>{"zul://toggle null", "zul://toggle null"}));
  EXPECT_EQ(GetForegroundWindow(), other) << "the press itself neither shows nor focuses the panel";
  DestroyWindow(other);
}

TEST_F(PanelShell, ATakenHotkeyEndsStartUpWithTheFatalMessage) {
  // A window outside the shell to hold the hotkey. Windows grants a combination to one registrant
  // at a time, so the shell's own registration must fail with ERROR_HOTKEY_ALREADY_REGISTERED.
  HWND holder = CreateWindowExW(0, L"STATIC", L"holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  Win32Hotkey taken(holder, [] {});
  ASSERT_TRUE(taken.register_toggle().ok());
  // The process id keeps test runs side by side from sharing a lock, and a name of its own keeps
  // the test clear of a panel that is really running.
  const std::wstring name = L"Local\\zul-test-fatal-" + std::to_wstring(GetCurrentProcessId());
  MutexSingleInstance lock(name.c_str());
  EXPECT_EQ(run_shell(lock, *shell), FATAL_STATUS);
  ASSERT_EQ(fatal.size(), 1U);
  EXPECT_EQ(fatal.front(), "error while running ZUL desktop: " + os_error_text(ERROR_HOTKEY_ALREADY_REGISTERED));
  // No live panel under the message: its loop would let the page load, open and take the focus.
  EXPECT_EQ(panel_at_message, nullptr);
  EXPECT_FALSE(host_live_at_message);
  // `lock` is still in scope here, so this second lock can succeed only if run_shell gave the
  // first one up before it returned, not because a destructor ran.
  MutexSingleInstance next(name.c_str());
  EXPECT_EQ(next.acquire(), SingleInstance::Outcome::acquired) << "a start after the message is a first start";
  DestroyWindow(holder);
}

// The browser view fails for good while the panel runs (its host gave up after recreating it).
TEST_F(PanelShell, AViewThatFailsForGoodEndsThePanelWithTheMessageAndReleasesTheLock) {
  const std::wstring name = L"Local\\zul-test-late-" + std::to_wstring(GetCurrentProcessId());
  MutexSingleInstance lock(name.c_str());
  // Once the event loop runs, the host reports the end of its view.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    // Stopped first, because the timer would otherwise fire again every 10 milliseconds. The
    // callback is a plain function pointer and can capture nothing, which is why it reaches the
    // host through `recorded`.
    KillTimer(nullptr, id);
    recorded->setup.failed("the WebView2 browser view could not start: gone");
  });
  ASSERT_NE(timer, 0U);
  // The panel starts normally here and fails only from inside its loop, so this covers the way out
  // of a running panel, with the same message prefix and status as a failed start.
  EXPECT_EQ(run_shell(lock, *shell), FATAL_STATUS);
  EXPECT_EQ(fatal, std::vector<std::string>{
                       "error while running ZUL desktop: the WebView2 browser view could not start: gone"});
  EXPECT_EQ(panel_at_message, nullptr);
  EXPECT_FALSE(host_live_at_message);
  MutexSingleInstance next(name.c_str());
  EXPECT_EQ(next.acquire(), SingleInstance::Outcome::acquired);
}

TEST_F(PanelShell, QuitEndsTheEventLoopWithStatusZero) {
  set_up_panel();
  const json reply = invoke("quit_panel");
  EXPECT_TRUE(reply.is_null()) << "nobody is left to answer";
  // The quit request comes before the loop starts, so it must be kept until then; if it were lost,
  // this call would not return.
  EXPECT_EQ(shell->run_event_loop(), 0);
}

// Wine answers the display affinity and the window-manager attributes with stubs; what is tested
// is that the shell reports the system's answer and goes on.
TEST_F(PanelShell, CaptureStatusFollowsTheSystemsAnswerToTheAffinity) {
  set_up_panel();
  // Asks the system directly first and uses its answer as the expected value, so the test holds
  // both where exclusion works and where it is refused.
  const bool system_excludes = SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE) != FALSE;
  EXPECT_EQ(invoke("set_capture_exclusion")["value"], system_excludes ? "Supported" : "Unsupported");
  EXPECT_EQ(invoke("set_screenshots_allowed", {{"allowed", true}})["value"], "Allowed");
  EXPECT_EQ(invoke("set_screenshots_allowed", {{"allowed", false}})["value"],
            system_excludes ? "Supported" : "Unsupported");
  // Set after the shell was made and its panel set up, so the shell has to look at the variable
  // when the command comes. The next test's SetUp removes it again.
  SetEnvironmentVariableW(L"ZUL_ALLOW_CAPTURE", L"1");
  EXPECT_EQ(invoke("set_capture_exclusion")["value"], "Off (test mode)");

  // Cosmetic calls answer what the system said; a refusal never fails a command.
  Win32PanelWindow native(window);
  const DWORD none = DWM_COLOR_NONE;
  // The same question put to the window manager without the shell; remove_border_line must report
  // success or failure just as this does.
  const bool dwm_takes_border = SUCCEEDED(DwmSetWindowAttribute(window, DWM_BORDER_COLOR, &none, sizeof none));
  EXPECT_EQ(native.remove_border_line().ok(), dwm_takes_border);
  EXPECT_EQ(invoke("set_mode", {{"mode", "expanded"}})["ok"], true);
}

TEST_F(PanelShell, AClosedWindowAnswersItHasNoHandle) {
  set_up_panel();
  // A null handle stands for a window that is gone: each call must answer with an error text
  // rather than pass the null on to the system.
  Win32PanelWindow closed(nullptr);
  EXPECT_EQ(closed.set_capture_excluded(true).error(), "the panel window has no native handle");
  EXPECT_EQ(closed.current_monitor().error(), "the panel window has no native handle");
}

// Files the shell fetches itself: a DPAPI-protected token in the project root, the user's
// Downloads moved to a fresh folder, and a loopback server in the control plane's place.
class ShellDownloads : public PanelShell {
 protected:
  static constexpr const char* TOKEN = "tok-7";

  // The token and the moved Downloads folder are both in place before the panel is set up. Each
  // ASSERT stops the set-up at the first step that fails, before a download could reach the user's
  // own folder.
  void SetUp() override {
    PanelShell::SetUp();
    // Stored with a line end, as a text file would have it. The request must carry "Bearer tok-7"
    // without it, so the reader has to trim.
    auto blob = protect_for_user(std::string(TOKEN) + "\r\n", token_entropy());
    ASSERT_TRUE(blob.ok()) << blob.error();
    ASSERT_TRUE(shell->files().write(root / "secrets" / "local_api_token.dpapi", blob.value()).ok());
    // The known folder as the system keeps it for the user; Wine links it to the real home's.
    DWORD size = sizeof users_downloads;
    // RRF_NOEXPAND reads the value as stored, with variables such as %USERPROFILE% left in, so
    // that TearDown can put back the same text. `size` is in bytes and is overwritten with the
    // length read.
    had_downloads = RegGetValueW(HKEY_CURRENT_USER, USER_SHELL_FOLDERS, DOWNLOADS_VALUE,
                                 RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, users_downloads, &size) == ERROR_SUCCESS;
    downloads = testing::fresh_folder("downloads");
    const std::wstring moved = downloads.wstring();
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, USER_SHELL_FOLDERS, DOWNLOADS_VALUE, REG_EXPAND_SZ, moved.c_str(),
                              static_cast<DWORD>((moved.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // Confirms that the shell's own lookup sees the change before anything is downloaded.
    ASSERT_EQ(downloads_folder().value(), downloads);
    set_up_panel();
  }
  void TearDown() override {
    // Ends running downloads and closes their files before the folder is removed. The base
    // TearDown resets the shell again, which does nothing on an empty pointer.
    shell.reset();
    // A value that existed is written back; one that did not is deleted, so the registry never
    // keeps a path to the removed test folder.
    if (had_downloads) {
      RegSetKeyValueW(HKEY_CURRENT_USER, USER_SHELL_FOLDERS, DOWNLOADS_VALUE, REG_EXPAND_SZ, users_downloads,
                      static_cast<DWORD>((wcslen(users_downloads) + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, USER_SHELL_FOLDERS, DOWNLOADS_VALUE);
    }
    std::filesystem::remove_all(downloads);
    PanelShell::TearDown();
  }

  // The reply only says whether the download was accepted and where it will be written. How it
  // ended arrives later as an event, which outcome() waits for.
  json download(const std::string& id, const std::string& path, const std::string& name) {
    return invoke("download_file", {{"id", id}, {"path", path}, {"name", name}, {"target", "ALEX-LAPTOP"}});
  }
  // What the page heard about download `id`, in order.
  std::vector<json> told(const std::string& id) const {
    const std::string prefix = std::string(DOWNLOAD_EVENT) + " ";
    std::vector<json> found;
    for (const auto& event : host.events) {
      // rfind with position 0 can match only at the start, so this skips events that are not about
      // downloads, such as toggles.
      if (event.rfind(prefix, 0) != 0) continue;
      auto payload = json::parse(event.substr(prefix.size()));
      if (payload["id"] == id) found.push_back(std::move(payload));
    }
    return found;
  }
  // The download's last word (anything but progress, which alone tells a total), once it came.
  json outcome(const std::string& id) {
    // Progress events carry "total" and final ones do not, so the last event without it is the
    // end, good or bad. Events arrive only while messages are pumped, hence the wait through
    // pump_until; after 30 seconds the answer is null.
    const auto ended = [&] {
      const auto news = told(id);
      return !news.empty() && !news.back().contains("total");
    };
    if (!testing::pump_until(ended, 30000)) return nullptr;
    return told(id).back();
  }
  // Lists whatever is in the folder at this moment, partial files included, in the order the file
  // system gives, so compare it only with an empty or one-name list.
  std::vector<std::string> saved() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads)) {
      names.push_back(path_text(entry.path().filename()));
    }
    return names;
  }

  static constexpr const wchar_t* USER_SHELL_FOLDERS =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* DOWNLOADS_VALUE = L"{374DE290-123F-4565-9164-39C4925E467B}";
  wchar_t users_downloads[MAX_PATH * 2] = {};
  bool had_downloads = false;
  std::filesystem::path downloads;
};

// Binary mode matters: text mode on Windows would turn CR LF into LF and stop at a 0x1A byte. A
// file that cannot be opened gives an empty string.
std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that show where they were cut or shifted.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The first term alone repeats every 256 bytes; the second adds one after each 4093 bytes, so
  // blocks differ too. Index 0 gives 0, index 256 gives 0 again, but index 4096 gives 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
  return bytes;
}

using testing::LoopbackServer;

TEST_F(ShellDownloads, AFileIsWrittenToDownloadsAsItComesWithProgressAndTheToken) {
  // 3145745 bytes, deliberately no multiple of the piece size: 30 pieces of 102400 bytes are
  // followed by one of 73745.
  const std::string body = pattern(std::size_t{3} * 1024 * 1024 + 17);
  LoopbackServer server([&](SOCKET client, const std::string&, HANDLE) {
    const std::string head = LoopbackServer::head(200, "Content-Length: " + std::to_string(body.size()) + "\r\n");
    // In pieces, as a large file comes.
    if (!LoopbackServer::send_all(client, head)) return;
    for (std::size_t at = 0; at < body.size(); at += std::size_t{100} * 1024) {
      if (!LoopbackServer::send_all(client, std::string_view(body).substr(at, std::size_t{100} * 1024))) return;
    }
  });
  ASSERT_TRUE(server.listening());
  // The query is percent-encoded UTF-8 for a Windows path with accents. It must reach the server
  // unchanged, as the request line is compared with this very text.
  const std::string path = "/api/files/download?path=C%3A%5Cdata%5Cr%C3%A9sum%C3%A9.bin&target=ALEX-LAPTOP";
  const auto file = downloads / path_from_utf8("r\xC3\xA9sum\xC3\xA9 export.bin");
  const json reply = download("file-1", path, "r\xC3\xA9sum\xC3\xA9 export.bin");
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  // The full path is already known when the download is accepted, before the body has come.
  EXPECT_EQ(reply["value"], json({{"file", path_text(file)}}));

  EXPECT_EQ(outcome("file-1"),
            json({{"id", "file-1"}, {"done", true}, {"file", path_text(file)}, {"received", body.size()}}));
  // Compared inside EXPECT_TRUE so that a mismatch does not print three megabytes of bytes.
  EXPECT_TRUE(bytes_of(file) == body) << "the file on disk is not the body that was sent";
  auto news = told("file-1");
  // Drops the final event; what is left must all be progress.
  news.pop_back();
  ASSERT_GE(news.size(), 2U);
  EXPECT_LE(news.size(), 101U) << "progress about a hundred times a file at most";
  EXPECT_EQ(news.front()["received"], 0);
  uint64_t before = 0;
  for (const auto& step : news) {
    EXPECT_EQ(step["total"], body.size());
    // Equal counts are allowed, falling ones are not.
    EXPECT_GE(step["received"].get<uint64_t>(), before);
    before = step["received"].get<uint64_t>();
  }

  // One request, to the path as the page wrote it, with the token and the acting computer.
  const auto heads = server.heads();
  ASSERT_EQ(heads.size(), 1U);
  EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), "GET " + path + " HTTP/1.1");
  EXPECT_EQ(testing::header_value(heads[0], "Authorization"), std::string("Bearer ") + TOKEN);
  EXPECT_EQ(testing::header_value(heads[0], "X-ZUL-Target"), "ALEX-LAPTOP");
  EXPECT_EQ(testing::header_value(heads[0], "Host"), "127.0.0.1:8765");
  EXPECT_EQ(testing::header_value(heads[0], "Cookie"), "");
}

TEST_F(ShellDownloads, APathOutsideTheControlPlanesApiIsRefusedBeforeAnythingIsAskedOrWritten) {
  // Answers any request with a small valid file, so a path that slipped through would show up both
  // in heads() and in the Downloads folder.
  LoopbackServer server([](SOCKET client, const std::string&, HANDLE) {
    (void)LoopbackServer::send_all(client, LoopbackServer::head(200, "Content-Length: 6\r\n") + "secret");
  });
  ASSERT_TRUE(server.listening());
  // Parent steps written plainly and percent-encoded, a full URL, a URL without scheme, and a line
  // break that would add a header of its own to the request.
  const std::string refused[] = {
      "/api/../secrets/local_api_token.dpapi", "/api/%2e%2e/secrets/local_api_token.dpapi",
      "http://example.com/api/files/download", "//example.com/api/files/download",
      "/api/files\r\nHost: example.com",
  };
  int n = 0;
  for (const auto& path : refused) {
    const std::string id = "bad-" + std::to_string(++n);
    const json reply = download(id, path, "token.txt");
    EXPECT_EQ(reply["ok"], false) << path << ": " << reply.dump();
    EXPECT_TRUE(reply["error"].is_string() && !reply["error"].get<std::string>().empty()) << reply.dump();
    // A refused path is answered in the reply alone; no event follows for its id.
    EXPECT_TRUE(told(id).empty()) << path;
  }
  // Gives a request or file that was started anyway 200 milliseconds to appear before the two
  // checks for nothing.
  testing::pump_until([] { return false; }, 200);
  EXPECT_TRUE(server.heads().empty()) << "nothing was asked of the control plane";
  EXPECT_TRUE(saved().empty()) << "nothing was written";
}

// Whatever goes wrong, the page hears why and no part of a file is left behind.
TEST_F(ShellDownloads, WhatFailsLeavesNoPartialFileAndTellsThePageWhy) {
  // 307200 bytes, sent under a promised length of 1048576, so the expected text is "the file was
  // cut off: 307200 of 1048576 bytes came".
  const std::string part = pattern(std::size_t{300} * 1024);
  struct Case {
    const char* what;
    LoopbackServer::Answer answer;
    json expected;  // without the id; null: cut off (how WinHTTP reports it may vary)
    std::size_t requests;
  };
  const Case cases[] = {
      {"cut off halfway",
       [&](SOCKET client, const std::string&, HANDLE) {
         (void)LoopbackServer::send_all(client, LoopbackServer::head(200, "Content-Length: 1048576\r\n") + part);
       },
       nullptr, 1},
      {"refused",
       [](SOCKET client, const std::string&, HANDLE) {
         (void)LoopbackServer::send_all(
             client, LoopbackServer::head(404, "Content-Type: application/json\r\nContent-Length: 24\r\n") +
                         R"({"error":"no such file"})");
       },
       {{"status", 404}, {"body", R"({"error":"no such file"})"}},
       1},
      {"sent elsewhere (not followed)",
       [](SOCKET client, const std::string&, HANDLE) {
         (void)LoopbackServer::send_all(
             client, LoopbackServer::head(302, "Location: http://127.0.0.1:8765/api/other\r\nContent-Length: 0\r\n"));
       },
       {{"status", 302}, {"body", ""}},
       1},
      {"not HTTP",
       [](SOCKET client, const std::string&, HANDLE) { (void)LoopbackServer::send_all(client, "nonsense\r\n\r\n"); },
       {{"unreachable", true}},
       1},
      {"nobody there", nullptr, {{"unreachable", true}}, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "fails-" + std::to_string(++n);
    // Lives for one case only. Every server stands in at the same address, so the earlier one must
    // be gone before the next starts, and above all before the case in which nobody listens.
    std::unique_ptr<LoopbackServer> server;
    if (c.answer) {
      server = std::make_unique<LoopbackServer>(c.answer);
      ASSERT_TRUE(server->listening());
    }
    const json reply = download(id, "/api/files/download?path=big.bin", "big.bin");
    // Accepted even when nobody is listening: connection trouble and bad statuses are reported by
    // event, not in this reply.
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    json last = outcome(id);
    ASSERT_FALSE(last.is_null()) << "no outcome";
    last.erase("id");
    if (c.expected.is_null()) {
      // The contains() check comes first because operator[] on a missing key would add a null
      // "error" and so spoil the comparison with "unreachable" below.
      const bool cut =
          last.contains("error") &&
          last["error"] == "the file was cut off: " + std::to_string(part.size()) + " of 1048576 bytes came";
      EXPECT_TRUE(cut || last == json({{"unreachable", true}})) << last.dump();
    } else {
      EXPECT_EQ(last, c.expected);
    }
    if (server) {
      // One request for the 302 case shows that the redirect was not followed, as its target is
      // this same server.
      EXPECT_EQ(server->heads().size(), c.requests);
    }
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(saved().empty()) << saved().front();
  }
}

TEST_F(ShellDownloads, APanelThatEndsDuringADownloadLeavesNoPartialFile) {
  // Promises 64 MiB, sends 4 and then holds the connection open, so the download can neither
  // finish nor fail by itself while the shell is destroyed.
  LoopbackServer server([](SOCKET client, const std::string&, HANDLE stopping) {
    if (LoopbackServer::send_all(client, LoopbackServer::head(200, "Content-Length: 67108864\r\n") +
                                             pattern(std::size_t{4} * 1024 * 1024))) {
      WaitForSingleObject(stopping, 30000);  // the rest never comes
    }
  });
  ASSERT_TRUE(server.listening());
  ASSERT_EQ(download("long", "/api/files/download?path=huge.iso", "huge.iso")["ok"], true);
  // Waits until some bytes are reported as received; otherwise the shell might end before there
  // was a partial file to remove.
  ASSERT_TRUE(testing::pump_until(
      [&] {
        const auto news = told("long");
        return !news.empty() && news.back().value("received", 0) > 0;
      },
      30000));
  ASSERT_EQ(saved(), std::vector<std::string>{"huge.iso"});
  EXPECT_GT(std::filesystem::file_size(downloads / "huge.iso"), 0U);
  // The file must be gone when the destructor returns, as the folder is read straight afterwards
  // without pumping.
  shell.reset();
  EXPECT_TRUE(saved().empty());
}

TEST(WindowValues, TintAndSizingEdgesAsTheSystemTakesThem) {
  EXPECT_EQ(accent_colour(DARK_TINT), 0x781C1412U);  // alpha 120, blue 28, green 20, red 18
  // Alpha 110, blue 252, green 246, red 244: the same byte order as above, with alpha highest and
  // red lowest.
  EXPECT_EQ(accent_colour(LIGHT_TINT), 0x6EFCF6F4U);
  EXPECT_TRUE(is_dark(DARK_TINT));
  EXPECT_FALSE(is_dark(LIGHT_TINT));
  EXPECT_EQ(sizing_edge(ResizeEdge::west), static_cast<WPARAM>(WMSZ_LEFT));
  EXPECT_EQ(sizing_edge(ResizeEdge::south_east), static_cast<WPARAM>(WMSZ_BOTTOMRIGHT));
  EXPECT_EQ(sizing_edge(ResizeEdge::north_east), static_cast<WPARAM>(WMSZ_TOPRIGHT));
}

TEST(PageFiles, ServedWithTheirTypeAndTheContentPolicy) {
  // The array has a fourth byte, the string's terminator; the size of 3 passed below leaves it
  // out.
  const unsigned char bytes[] = "<p>";
  const EmbeddedFile file{"index.html", "text/html; charset=utf-8", bytes, 3};
  // Header lines are joined by CR LF with none after the last one.
  EXPECT_EQ(narrow(page_file_headers(file)),
            "Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: default-src 'self'\r\n"
            "X-Content-Type-Options: nosniff");
}

}  // namespace
}  // namespace zul::windows_backend
