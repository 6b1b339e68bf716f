// The WebView2 host: the one file that needs the WebView2 SDK (its WebView2.h and loader
// library, found by the build; see README). Everything it decides comes from the core: which
// addresses show, which permissions are granted, where downloads go, what the bridge answers.

#include <windows.h>

#include <shlwapi.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/bridge.h"
#include "core/bridge_script.h"
#include "core/panel_window.h"
#include "core/policy.h"
#include "core/utf8.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_web_host.h"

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

class WebView2Host final : public WebHost {
 public:
  explicit WebView2Host(WebHostSetup setup) : setup_(std::move(setup)) {}

  HRESULT start() {
    const std::wstring folder = setup_.data_folder.wstring();
    auto created =
        handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            [this](HRESULT result, ICoreWebView2Environment* environment) {
              if (FAILED(result) || environment == nullptr) return result;
              environment_ = environment;
              auto ready =
                  handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
                      [this](HRESULT status, ICoreWebView2Controller* controller) {
                        if (FAILED(status) || controller == nullptr) return status;
                        return on_controller(controller);
                      });
              return environment_->CreateCoreWebView2Controller(setup_.window, ready.Get());
            });
    // No browser arguments of the shell's own; the data folder is the panel's.
    return CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), nullptr, created.Get());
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
    }
    controller_->put_Bounds(bounds_);
    controller_->put_IsVisible(TRUE);

    const std::wstring bridge = wide(bridge_script(WINDOWS_APP_ORIGIN, BridgeTransport::posted_messages));
    view_->AddScriptToExecuteOnDocumentCreated(bridge.c_str(), nullptr);
    serve_page_files();
    carry_bridge_messages();
    refuse_foreign_pages();
    decide_permissions();
    save_downloads();
    const std::wstring start = wide(std::string(WINDOWS_APP_ORIGIN) + "/" + std::string(WindowSettings::page));
    return view_->Navigate(start.c_str());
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
  RECT bounds_{};
  EventRegistrationToken token_{};  // the handlers stay for the view's life
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

}  // namespace

Result<std::unique_ptr<WebHost>> create_web_host(WebHostSetup setup) {
  auto host = std::make_unique<WebView2Host>(std::move(setup));
  const HRESULT started = host->start();
  if (FAILED(started)) {
    // Most often: no WebView2 Runtime installed.
    return fail("the WebView2 browser view could not start: " + os_error_text(static_cast<unsigned long>(started)));
  }
  return std::unique_ptr<WebHost>(std::move(host));
}

}  // namespace zul::windows_backend
