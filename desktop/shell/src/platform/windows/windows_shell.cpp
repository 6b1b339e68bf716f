/*
 * Joins the core's start-up to Win32: one object is the application, the desktop the page's
 * commands act on, and the receiver of the window's events. open() prepares the thread,
 * create_window() builds the parts from the window up to the browser view, and the event loop then
 * drives them all. Page messages travel from the host to the bridge and its services; download
 * progress and the hotkey go back to the page through emit(). A posted quit message ends the loop
 * and carries the exit status.
 */
#include "platform/windows/windows_shell.h"

#include <windows.h>

#include <objbase.h>

#include "core/bridge.h"
#include "core/capture.h"
#include "core/commands.h"
#include "core/downloads.h"
#include "core/file_download.h"
#include "core/panel_window.h"
#include "core/policy.h"
#include "platform/windows/windows_fetch.h"
#include "platform/windows/windows_hotkey.h"
#include "platform/windows/windows_system.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_token.h"
#include "platform/windows/windows_web_host.h"
#include "platform/windows/windows_window.h"

namespace zul::windows_backend {
namespace {

// Declared here: the per-monitor (v2) awareness the manifest asks for, also for a process
// started without the manifest (the tests). Older systems lack the call and keep the manifest's.
using SetAwareness = BOOL(WINAPI*)(HANDLE);
const auto PER_MONITOR_AWARE_V2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));

void become_per_monitor_aware() {
  auto set = reinterpret_cast<SetAwareness>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set != nullptr) (void)set(PER_MONITOR_AWARE_V2);  // refused when the manifest set it already
}

class WindowsShell final : public ShellApplication, public Desktop, public WindowEvents {
 public:
  explicit WindowsShell(FatalReporter report_fatal) : report_fatal_(std::move(report_fatal)) {}
  // The window and several callbacks hold this object's address, so it must stay where it was
  // made.
  WindowsShell(const WindowsShell&) = delete;
  WindowsShell& operator=(const WindowsShell&) = delete;
  ~WindowsShell() override {
    // The browser view has to be released while COM is still up, so close() comes before
    // CoUninitialize.
    close();
    if (com_ready_) CoUninitialize();
  }

  Status open() override {
    become_per_monitor_aware();
    // The browser view's objects live in this thread's single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE (COM was already initialised on this thread) passes as success and must be paired
    // with CoUninitialize too; a thread already in another apartment model fails here.
    if (FAILED(com)) return fail(os_error_text(static_cast<unsigned long>(com)));
    com_ready_ = true;
    return success();
  }
  Files& files() override { return files_; }
  Desktop& desktop() override { return *this; }
  std::unique_ptr<ControlPlaneLauncher> control_plane_launcher() override {
    return std::make_unique<WindowsLauncher>();
  }
  int run_event_loop() override {
    MSG message{};
    // GetMessageW answers 0 for WM_QUIT and -1 for an error, so a plain truth test would keep
    // looping on errors.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // For WM_QUIT this is the number given to PostQuitMessage: 0 for an ordinary end, FATAL_STATUS
    // when the view was lost.
    return static_cast<int>(message.wParam);
  }
  void report_fatal(const std::string& message) override { report_fatal_(message); }
  [[nodiscard]] std::optional<std::string> failure() const override { return failure_; }
  // The hotkey and the view go first because both were made for the window. Repeated calls do no
  // harm, which the destructor relies on: the pointers are empty and window_ is null by then.
  void close() override {
    hotkey_.reset();
    host_.reset();
    if (window_ != nullptr && IsWindow(window_) != FALSE) {
      // No events into a shell that is going: above all no quit message, which would end the
      // message box that may come next.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    window_ = nullptr;
  }

  Status create_window() override {
    auto created = create_panel_window(*this);
    if (!created.ok()) return fail(created.error());
    window_ = created.value();
    native_ = std::make_unique<Win32PanelWindow>(window_);
    panel_ = std::make_unique<Panel>(*native_);
    downloads_ =
        std::make_unique<FileDownloads>(files_, fetcher_, downloads_folder, [this](const nlohmann::json& told) {
          // Downloads exist before the host and can outlast it in close(); progress told without a
          // host is dropped.
          if (host_) host_->emit(std::string(DOWNLOAD_EVENT), told);
        });
    // The bridge takes the panel and the downloads as they are now, so both must be made before
    // it, and the bridge before the host whose messages it handles.
    bridge_ =
        std::make_unique<Bridge>(WINDOWS_APP_ORIGIN, ShellServices{*panel_, files_, vault_, *this, downloads_.get()});
    auto host = create_web_host(WebHostSetup{
        window_, data_folder(),
        [this](std::string_view message, std::string_view page_url) { return bridge_->handle(message, page_url); },
        [this](std::string_view suggested, std::string_view page_url) -> Result<std::filesystem::path> {
          // The folder is looked up for each download, so a Downloads folder moved meanwhile is
          // respected.
          return save_download(files_, downloads_folder(), suggested, page_url, WINDOWS_APP_ORIGIN);
        },
        [this](const std::string& error) {
          // The view is gone for good: the event loop ends, and start-up's end takes it from there.
          failure_ = error;
          PostQuitMessage(FATAL_STATUS);
        }});
    if (!host.ok()) return fail(host.error());
    host_ = std::move(host.value());
    return success();
  }
  Panel& panel() override { return *panel_; }
  Status register_toggle_hotkey() override {
    // Stored before registering: if that fails, the object remains but its destructor has nothing
    // to unregister. The press is only told to the page, which decides what to do with it.
    hotkey_ = std::make_unique<Win32Hotkey>(window_, [this] {
      if (host_) host_->emit(TOGGLE_EVENT, nullptr);
    });
    return hotkey_->register_toggle();
  }
  void show_window() override { ShowWindow(window_, SW_SHOWNOACTIVATE); }  // visible, not focused

  [[nodiscard]] std::optional<std::string> environment(const char* name) const override {
    return environment_text(name);
  }
  // The namespace is needed here and in data_folder(): the bare name would find this method and
  // call itself without end.
  [[nodiscard]] std::filesystem::path project_root() const override { return windows_backend::project_root(); }
  [[nodiscard]] std::filesystem::path data_folder() const override { return windows_backend::data_folder(); }
  Result<std::string> open_settings(const SettingsPage& page) override { return open_settings_page(page); }
  // Only posts the message, so the handler that called this still finishes before the loop ends.
  void quit() override { PostQuitMessage(0); }

  // The window exists before the other parts and may outlive them, so this and the next three
  // handlers check that their target is there.
  void on_resized(const RECT& client) override {
    if (host_) host_->resize(client);
  }
  void on_work_area_changed() override {
    if (panel_) panel_->work_area_changed();
  }
  void on_hotkey(WPARAM id, LPARAM keys) override {
    if (hotkey_) (void)hotkey_->on_hotkey(id, keys);
  }
  void on_focused() override {
    if (host_) host_->focus();
  }
  // Reached when something other than close() destroys the window, since close() cuts the events
  // off first. Clearing window_ keeps close() from using a dead handle.
  void on_destroyed() override {
    window_ = nullptr;
    PostQuitMessage(0);  // the last window closed: the application ends
  }

 private:
  FatalReporter report_fatal_;
  std::optional<std::string> failure_;
  bool com_ready_ = false;
  HWND window_ = nullptr;
  // Members are destroyed in reverse order, so panel_ goes before the native window it was built
  // on.
  std::unique_ptr<Win32PanelWindow> native_;
  std::unique_ptr<Panel> panel_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<WebHost> host_;
  std::unique_ptr<Win32Hotkey> hotkey_;
  WindowsFiles files_;
  DpapiTokenVault vault_;
  // After the files: a download the shell's end cuts off still removes what it wrote.
  WinHttpFetcher fetcher_;
  // Declared last and so destroyed first, ahead of the fetcher and the files it was given.
  std::unique_ptr<FileDownloads> downloads_;
};

}  // namespace

void show_fatal_message_box(const std::string& message) {
  const std::wstring text = wide(message);
  // Has no owner window, so it works before the panel's window exists or after it is gone; it
  // blocks until dismissed.
  MessageBoxW(nullptr, text.c_str(), L"ZUL", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

std::unique_ptr<ShellApplication> make_windows_shell(FatalReporter report_fatal) {
  return std::make_unique<WindowsShell>(std::move(report_fatal));
}

int run_windows_shell() {
  // Declared before the shell, so the lock object outlives the shell's window and view.
  MutexSingleInstance lock;
  auto shell = make_windows_shell();
  return run_shell(lock, *shell);
}

}  // namespace zul::windows_backend
