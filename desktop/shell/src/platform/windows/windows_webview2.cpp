// The WebView2 host: the one file that needs the WebView2 SDK (its WebView2.h, found by the
// build; see README) and, at run time, the SDK's WebView2Loader.dll beside the executable.
// Everything it decides comes from the core: which addresses show, which permissions are granted,
// where downloads go, what the bridge answers.

#include "platform/windows/windows_webview2.h"

#include <windows.h>

#include <shlwapi.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/bridge.h"
#include "core/bridge_script.h"
#include "core/panel_window.h"
#include "core/policy.h"
#include "core/utf8.h"
#include "platform/windows/windows_system.h"
#include "platform/windows/windows_text.h"

namespace zul::windows_backend {
namespace {

using Microsoft::WRL::ComPtr;

// A COM completion or event handler whose Invoke runs `body`.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || id == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> references_{1};
  std::function<HRESULT(Args...)> body_;
};

// The handler's arguments are named, not deduced from the lambda.
template <class Interface, class... Args>
ComPtr<Interface> handler(std::type_identity_t<std::function<HRESULT(Args...)>> body) {
  ComPtr<Interface> made;
  made.Attach(new Handler<Interface, Args...>(std::move(body)));
  return made;
}

// A string the view allocated, as UTF-8; the view's buffer is freed.
std::string taken(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = narrow(text);
  CoTaskMemFree(text);
  return utf8;
}

// The core's name of what a permission request asks for.
uint32_t permission_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return PERMISSION_MICROPHONE;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return PERMISSION_CAMERA;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return PERMISSION_LOCATION;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return PERMISSION_NOTIFICATIONS;
    default:
      return PERMISSION_OTHER;
  }
}

// Runs work on the UI thread once the current COM callback has returned: the view may not be
// closed and recreated from inside one of its own handlers.
class Later {
 public:
  explicit Later(std::function<void()> work) : work_(std::move(work)) {
    static const ATOM registered = [] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = procedure;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = L"ZULWebHostLater";
      return RegisterClassExW(&window_class);
    }();
    if (registered != 0) {
      window_ = CreateWindowExW(0, L"ZULWebHostLater", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;
  ~Later() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  void post() {
    if (window_ == nullptr || PostMessageW(window_, WM_APP, 0, 0) == FALSE) work_();  // no window: at once
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP) {
      if (auto* later = reinterpret_cast<Later*>(GetWindowLongPtrW(window, GWLP_USERDATA))) later->work_();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::function<void()> work_;
  HWND window_ = nullptr;
};

class WebView2Host final : public WebHost {
 public:
  WebView2Host(WebHostSetup setup, EnvironmentEntry entry)
      : setup_(std::move(setup)), entry_(entry), recover_([this] { recover(); }) {}
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;
  ~WebView2Host() override { close_view(); }

  HRESULT start() {
    const std::wstring folder = setup_.data_folder.wstring();
    const unsigned attempt = ++attempts_;
    auto created =
        handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            [this, attempt](HRESULT result, ICoreWebView2Environment* environment) {
              if (attempt != attempts_) return S_OK;  // an attempt given up already
              if (FAILED(result) || environment == nullptr) return failed(result);
              environment_ = environment;
              auto ready =
                  handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
                      [this, attempt](HRESULT status, ICoreWebView2Controller* controller) {
                        if (attempt != attempts_) return S_OK;
                        if (FAILED(status) || controller == nullptr) return failed(status);
                        const HRESULT shown = on_controller(controller);
                        return FAILED(shown) ? failed(shown) : S_OK;
                      });
              const HRESULT asked = environment_->CreateCoreWebView2Controller(setup_.window, ready.Get());
              return FAILED(asked) ? failed(asked) : S_OK;
            });
    // No browser arguments of the shell's own; the data folder is the panel's.
    return entry_(nullptr, folder.c_str(), nullptr, created.Get());
  }

  void resize(const RECT& client) override {
    bounds_ = client;
    if (controller_) controller_->put_Bounds(client);
  }
  void focus() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void emit(const std::string& event, const nlohmann::json& payload) override {
    if (!view_) return;  // not shown yet: the event is lost, never queued
    const std::wstring script = wide(event_script(event, payload));
    view_->ExecuteScript(script.c_str(), nullptr);
  }

 private:
  HRESULT on_controller(ICoreWebView2Controller* controller) {
    controller_ = controller;
    HRESULT result = controller_->get_CoreWebView2(&view_);
    if (FAILED(result)) return result;
    // See-through where the page paints nothing.
    ComPtr<ICoreWebView2Controller2> with_background;
    if (SUCCEEDED(controller_->QueryInterface(IID_PPV_ARGS(&with_background)))) {
      with_background->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    }
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(&settings))) {
      settings->put_IsStatusBarEnabled(FALSE);
      settings->put_AreDevToolsEnabled(FALSE);
      settings->put_IsZoomControlEnabled(FALSE);
      // A panel, not a browser: no context menu of the view's own, and no reload, print or find keys.
      settings->put_AreDefaultContextMenusEnabled(FALSE);
      ComPtr<ICoreWebView2Settings3> with_keys;
      if (SUCCEEDED(settings.As(&with_keys))) with_keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    controller_->put_Bounds(bounds_);
    controller_->put_IsVisible(TRUE);

    const std::wstring bridge = wide(bridge_script(WINDOWS_APP_ORIGIN, BridgeTransport::posted_messages));
    view_->AddScriptToExecuteOnDocumentCreated(bridge.c_str(), nullptr);
    watch_processes();
    serve_page_files();
    carry_bridge_messages();
    refuse_foreign_pages();
    decide_permissions();
    save_downloads();
    const std::wstring start = wide(std::string(WINDOWS_APP_ORIGIN) + "/" + std::string(WindowSettings::page));
    return view_->Navigate(start.c_str());
  }

  // A failure after the start: the view is dropped, and recreated once the callback has returned.
  HRESULT failed(HRESULT result) {
    if (pending_failure_ == S_OK) {
      pending_failure_ = FAILED(result) ? result : E_FAIL;
      recover_.post();
    }
    return S_OK;
  }

  void recover() {
    const HRESULT failure = pending_failure_;
    pending_failure_ = S_OK;
    close_view();
    if (!recreated_) {
      recreated_ = true;
      const HRESULT restarted = start();
      if (SUCCEEDED(restarted)) return;
      if (setup_.failed) setup_.failed(web_view_start_error(restarted));
      return;
    }
    ++attempts_;  // whatever the given-up attempt still delivers is ignored
    if (setup_.failed) setup_.failed(web_view_start_error(failure));
  }

  void close_view() {
    if (controller_) controller_->Close();
    view_.Reset();
    controller_.Reset();
    environment_.Reset();
  }

  // The browser or the page's process ended: the view shows nothing any more.
  void watch_processes() {
    auto ended = handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
          args->get_ProcessFailedKind(&kind);
          // Helper processes (GPU, utilities, frames the page does not have) are restarted by
          // the runtime itself.
          if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
              kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
            return failed(HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED));
          }
          return S_OK;
        });
    view_->add_ProcessFailed(ended.Get(), &token_);
  }

  // The page's files come from memory, for the app origin only.
  void serve_page_files() {
    const std::wstring filter = wide(std::string(WINDOWS_APP_ORIGIN) + "/*");
    view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    auto serve = handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                         ICoreWebView2WebResourceRequestedEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          ComPtr<ICoreWebView2WebResourceRequest> request;
          if (FAILED(args->get_Request(&request))) return S_OK;
          LPWSTR uri = nullptr;
          request->get_Uri(&uri);
          const auto path = app_file_path(taken(uri), WINDOWS_APP_ORIGIN);
          const EmbeddedFile* file = path ? find_embedded_file(*path) : nullptr;
          ComPtr<ICoreWebView2WebResourceResponse> response;
          if (file == nullptr) {
            environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
          } else {
            ComPtr<IStream> content;
            content.Attach(SHCreateMemStream(file->data, static_cast<UINT>(file->size)));
            const std::wstring headers = page_file_headers(*file);
            environment_->CreateWebResourceResponse(content.Get(), 200, L"OK", headers.c_str(), &response);
          }
          args->put_Response(response.Get());
          return S_OK;
        });
    view_->add_WebResourceRequested(serve.Get(), &token_);
  }

  // Calls come as message texts; each reply goes back as a JSON message the script matches by id.
  void carry_bridge_messages() {
    auto receive =
        handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              LPWSTR source = nullptr;
              LPWSTR text = nullptr;
              args->get_Source(&source);
              const std::string page = taken(source);
              // A message that is not text is not a call; the bridge answers it as malformed.
              const std::string message =
                  SUCCEEDED(args->TryGetWebMessageAsString(&text)) ? taken(text) : std::string();
              if (auto reply = setup_.bridge(message, page)) {
                const std::wstring json = wide(*reply);
                view_->PostWebMessageAsJson(json.c_str());
              }
              return S_OK;
            });
    view_->add_WebMessageReceived(receive.Get(), &token_);
  }

  void refuse_foreign_pages() {
    auto navigating =
        handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              LPWSTR uri = nullptr;
              args->get_Uri(&uri);
              // A blob the page made itself becomes a download (below); anything else foreign is refused.
              if (decide_page_load(taken(uri), WINDOWS_APP_ORIGIN) == PageLoad::refuse) args->put_Cancel(TRUE);
              return S_OK;
            });
    view_->add_NavigationStarting(navigating.Get(), &token_);
    auto new_window =
        handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
              // Handled without a window given: nothing opens.
              if (!ALLOWS_NEW_WINDOWS) args->put_Handled(TRUE);
              return S_OK;
            });
    view_->add_NewWindowRequested(new_window.Get(), &token_);
  }

  void decide_permissions() {
    auto asked = handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                         ICoreWebView2PermissionRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
          LPWSTR uri = nullptr;
          COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
          args->get_Uri(&uri);
          args->get_PermissionKind(&kind);
          const bool granted = grants_permission(permission_of(kind), taken(uri), WINDOWS_APP_ORIGIN);
          args->put_State(granted ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
          return S_OK;
        });
    view_->add_PermissionRequested(asked.Get(), &token_);
  }

  // Downloads go into Downloads under a free name, never over a file; the view's own download
  // bar stays hidden.
  void save_downloads() {
    ComPtr<ICoreWebView2_4> with_downloads;
    if (FAILED(view_.As(&with_downloads))) return;  // an old runtime: the view keeps its own handling
    auto starting =
        handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
              LPWSTR suggested = nullptr;
              LPWSTR page = nullptr;
              args->get_ResultFilePath(&suggested);
              view_->get_Source(&page);
              const std::filesystem::path suggested_path(wide(taken(suggested)));
              const auto destination = setup_.downloads(path_text(suggested_path.filename()), taken(page));
              args->put_Handled(TRUE);
              if (!destination.ok()) {
                args->put_Cancel(TRUE);
                return S_OK;
              }
              args->put_ResultFilePath(destination.value().c_str());
              return S_OK;
            });
    with_downloads->add_DownloadStarting(starting.Get(), &token_);
  }

  WebHostSetup setup_;
  EnvironmentEntry entry_;
  Later recover_;
  unsigned attempts_ = 0;
  bool recreated_ = false;
  HRESULT pending_failure_ = S_OK;
  RECT bounds_{};
  EventRegistrationToken token_{};  // the handlers stay for the view's life
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

constexpr HRESULT NO_RUNTIME = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

}  // namespace

std::string web_view_start_error(HRESULT result) {
  if (result == NO_RUNTIME) {
    return "the Microsoft Edge WebView2 Runtime, which shows the panel, is not installed: install the Evergreen "
           "WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ and start ZUL again";
  }
  return "the WebView2 browser view could not start: " + os_error_text(static_cast<unsigned long>(result));
}

Result<EnvironmentEntry> load_webview2_loader(const std::filesystem::path& folder) {
  const std::filesystem::path loader = folder / WEBVIEW2_LOADER;
  // The full path, and the loader's own dependencies from the system folder only.
  HMODULE module =
      LoadLibraryExW(loader.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    return fail("the WebView2 loader " + path_text(loader) +
                " could not be loaded (install ZUL again): " + last_error_text());
  }
  auto entry = reinterpret_cast<EnvironmentEntry>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (entry == nullptr)
    return fail("the WebView2 loader " + path_text(loader) + " is not usable: " + last_error_text());
  return entry;  // the loader stays loaded for the process's life
}

Result<std::unique_ptr<WebHost>> create_web_host(WebHostSetup setup, EnvironmentEntry entry) {
  auto host = std::make_unique<WebView2Host>(std::move(setup), entry);
  const HRESULT started = host->start();
  if (FAILED(started)) return fail(web_view_start_error(started));
  return std::unique_ptr<WebHost>(std::move(host));
}

Result<std::unique_ptr<WebHost>> create_web_host(WebHostSetup setup) {
  const auto executable = executable_path();
  auto entry = load_webview2_loader(executable ? executable->parent_path() : std::filesystem::path());
  if (!entry.ok()) return fail(entry.error());
  return create_web_host(std::move(setup), entry.value());
}

}  // namespace zul::windows_backend
