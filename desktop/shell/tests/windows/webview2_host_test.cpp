// The WebView2 host against a test runtime that implements the stand-in declarations in
// webview2-standin/: what the host asks of the browser view, and how it answers the view's
// events (page files, bridge messages, navigations, new windows, permissions, downloads).

#include <windows.h>

#include <WebView2.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <map>
#include <string>
#include <vector>

#include "core/embedded_files.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_web_host.h"

namespace zul {

namespace {
const unsigned char INDEX[] = "<!doctype html><p>panel</p>";
const unsigned char SCRIPT[] = "console.log(1)";
const EmbeddedFile PAGE_FILES[] = {
    {"index.html", "text/html; charset=utf-8", INDEX, sizeof INDEX - 1},
    {"assets/app.js", "text/javascript; charset=utf-8", SCRIPT, sizeof SCRIPT - 1},
};
}  // namespace

const std::string_view PAGE_CONTENT_POLICY = "default-src 'self'";
const EmbeddedFile* find_embedded_file(std::string_view path) {
  for (const auto& file : PAGE_FILES) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

namespace windows_backend {
namespace {

using Microsoft::WRL::ComPtr;

LPWSTR allocated(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(copy, text.c_str());
  return copy;
}

// A COM object of the test runtime: answers for `Interface` and the interfaces it derives from.
template <class Interface, class... Bases>
class Fake : public Interface {
 public:
  Fake() = default;
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;
  virtual ~Fake() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || id == __uuidof(Interface) || ((id == __uuidof(Bases)) || ...)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  ULONG references_ = 1;
};

template <class T, class... Args>
ComPtr<T> made(Args&&... args) {
  ComPtr<T> object;
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

// Everything the host did to the runtime, and the handlers it registered.
struct Runtime {
  std::wstring data_folder;
  HWND parent = nullptr;
  std::vector<std::wstring> document_scripts, executed, posted, navigated, filters;
  RECT bounds{};
  bool visible = false;
  int focus_moves = 0;
  std::optional<COREWEBVIEW2_COLOR> background;
  bool dev_tools = true;
  std::wstring source = L"https://zul.localhost/index.html";
  std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventHandler>> resource_handlers;
  std::vector<ComPtr<ICoreWebView2WebMessageReceivedEventHandler>> message_handlers;
  std::vector<ComPtr<ICoreWebView2NavigationStartingEventHandler>> navigation_handlers;
  std::vector<ComPtr<ICoreWebView2NewWindowRequestedEventHandler>> window_handlers;
  std::vector<ComPtr<ICoreWebView2PermissionRequestedEventHandler>> permission_handlers;
  std::vector<ComPtr<ICoreWebView2DownloadStartingEventHandler>> download_handlers;
};
Runtime* runtime = nullptr;

class FakeSettings final : public Fake<ICoreWebView2Settings> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
    runtime->dev_tools = enabled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return S_OK; }
};

class FakeView final : public Fake<ICoreWebView2_4, ICoreWebView2> {
 public:
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = made<FakeSettings>().Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = allocated(runtime->source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    runtime->navigated.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
    runtime->document_scripts.emplace_back(script);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) override {
    runtime->executed.emplace_back(script);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    runtime->posted.emplace_back(json);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    runtime->filters.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken*) override {
    runtime->navigation_handlers.emplace_back(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken*) override {
    runtime->message_handlers.emplace_back(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken*) override {
    runtime->window_handlers.emplace_back(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken*) override {
    runtime->permission_handlers.emplace_back(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken*) override {
    runtime->resource_handlers.emplace_back(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken*) override {
    runtime->download_handlers.emplace_back(handler);
    return S_OK;
  }
};

class FakeController final : public Fake<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    runtime->visible = visible != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    runtime->bounds = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++runtime->focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    *view = view_.Get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    runtime->background = colour;
    return S_OK;
  }

 private:
  ComPtr<FakeView> view_ = made<FakeView>();
};

// A response as the host built it: status, headers and the bytes of its stream.
class FakeResponse final : public Fake<ICoreWebView2WebResourceResponse> {
 public:
  FakeResponse(IStream* content, int given_status, std::wstring given_headers)
      : status(given_status), headers(std::move(given_headers)) {
    if (content == nullptr) return;
    char buffer[256];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0) body.append(buffer, got);
  }
  int status;
  std::wstring headers;
  std::string body;
};

class FakeEnvironment final : public Fake<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    runtime->parent = parent;
    return handler->Invoke(S_OK, made<FakeController>().Get());
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    *response = made<FakeResponse>(content, status, headers).Detach();
    return S_OK;
  }
};

// The events' arguments, each recording what the host answered.
class ResourceArgs final : public Fake<ICoreWebView2WebResourceRequestedEventArgs> {
  class Request final : public Fake<ICoreWebView2WebResourceRequest> {
   public:
    explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
      *uri = allocated(uri_);
      return S_OK;
    }

   private:
    std::wstring uri_;
  };

 public:
  explicit ResourceArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = made<Request>(uri_).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* given) override {
    response = static_cast<FakeResponse*>(given);
    return S_OK;
  }
  ComPtr<FakeResponse> response;

 private:
  std::wstring uri_;
};

class MessageArgs final : public Fake<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring text, std::wstring source) : text_(std::move(text)), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = allocated(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    *message = allocated(text_);
    return S_OK;
  }

 private:
  std::wstring text_, source_;
};

class NavigationArgs final : public Fake<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = allocated(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled = value != FALSE;
    return S_OK;
  }
  bool cancelled = false;

 private:
  std::wstring uri_;
};

class WindowArgs final : public Fake<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  bool handled = false;
};

class PermissionArgs final : public Fake<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(COREWEBVIEW2_PERMISSION_KIND kind, std::wstring uri) : kind_(kind), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = allocated(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

 private:
  COREWEBVIEW2_PERMISSION_KIND kind_;
  std::wstring uri_;
};

class DownloadArgs final : public Fake<ICoreWebView2DownloadStartingEventArgs> {
 public:
  explicit DownloadArgs(std::wstring suggested) : path(std::move(suggested)) {}
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* result) override {
    *result = allocated(path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR result) override {
    path = result;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  std::wstring path;
  bool cancelled = false;
  bool handled = false;
};

}  // namespace
}  // namespace windows_backend
}  // namespace zul

// The runtime's entry point, as the loader library would offer it.
STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR data_folder, ICoreWebView2EnvironmentOptions*,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace zul::windows_backend;
  runtime->data_folder = data_folder;
  return handler->Invoke(S_OK, made<FakeEnvironment>().Get());
}

namespace zul::windows_backend {
namespace {

class WebView2HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = &state;
    auto created = create_web_host(
        WebHostSetup{reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)),  // the host only hands it on
                     std::filesystem::path(L"C:\\zul\\.tools\\desktop-webview"),
                     [this](std::string_view message, std::string_view page) -> std::optional<std::string> {
                       calls.emplace_back(std::string(page) + " " + std::string(message));
                       if (message == "resize") return std::nullopt;
                       return std::string(R"({"id":1,"ok":true,"value":null})");
                     },
                     [this](std::string_view suggested, std::string_view page) -> Result<std::filesystem::path> {
                       downloads.emplace_back(std::string(page) + " " + std::string(suggested));
                       if (suggested == "refused.bin") return fail("not from the app's page");
                       // A folder other than the suggested one shows the host passes the answer on.
                       return std::filesystem::path(L"C:\\Saved") / wide(suggested);
                     }});
    ASSERT_TRUE(created.ok()) << created.error();
    host = std::move(created.value());
  }
  void TearDown() override {
    host.reset();
    runtime = nullptr;
  }

  template <class Args, class Handlers, class... Given>
  ComPtr<Args> fire(Handlers& handlers, Given&&... given) {
    auto args = made<Args>(std::forward<Given>(given)...);
    for (auto& handler : handlers) handler->Invoke(nullptr, args.Get());
    return args;
  }

  Runtime state;
  std::unique_ptr<WebHost> host;
  std::vector<std::string> calls;
  std::vector<std::string> downloads;
};

TEST_F(WebView2HostTest, ShowsTheAppPageFromItsOwnOriginWithTheBridgeAndAClearBackground) {
  EXPECT_EQ(state.data_folder, L"C:\\zul\\.tools\\desktop-webview");
  EXPECT_EQ(state.parent, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)));
  EXPECT_EQ(state.navigated, std::vector<std::wstring>{L"https://zul.localhost/index.html"});
  EXPECT_EQ(state.filters, std::vector<std::wstring>{L"https://zul.localhost/*"});
  ASSERT_EQ(state.document_scripts.size(), 1U);
  const std::string script = narrow(state.document_scripts.front());
  EXPECT_NE(script.find("\"https://zul.localhost\""), std::string::npos) << "runs in the app origin only";
  EXPECT_NE(script.find("window.chrome.webview"), std::string::npos) << "posted messages both ways";
  ASSERT_TRUE(state.background.has_value());
  EXPECT_EQ(state.background->A, 0);
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.dev_tools);

  host->resize(RECT{0, 0, 460, 900});
  EXPECT_EQ(state.bounds.right, 460);
  EXPECT_EQ(state.bounds.bottom, 900);
  host->focus();
  EXPECT_EQ(state.focus_moves, 1);
  host->emit("zul://toggle", nullptr);
  ASSERT_EQ(state.executed.size(), 1U);
  EXPECT_NE(narrow(state.executed.front()).find(R"(__ZUL_SHELL_EMIT__("zul://toggle", null))"), std::string::npos);
}

TEST_F(WebView2HostTest, ServesTheEmbeddedFilesWithTheirHeaders) {
  auto index = fire<ResourceArgs>(state.resource_handlers, L"https://zul.localhost/");
  ASSERT_TRUE(index->response);
  EXPECT_EQ(index->response->status, 200);
  EXPECT_EQ(index->response->body, "<!doctype html><p>panel</p>");
  EXPECT_NE(narrow(index->response->headers).find("Content-Security-Policy: default-src 'self'"), std::string::npos);

  auto script = fire<ResourceArgs>(state.resource_handlers, L"https://zul.localhost/assets/app.js?v=2#x");
  EXPECT_EQ(script->response->status, 200);
  EXPECT_EQ(script->response->body, "console.log(1)");
  EXPECT_NE(narrow(script->response->headers).find("text/javascript"), std::string::npos);

  EXPECT_EQ(fire<ResourceArgs>(state.resource_handlers, L"https://zul.localhost/missing.js")->response->status, 404);
}

TEST_F(WebView2HostTest, BridgeMessagesGoToTheCoreAndRepliesComeBackAsPostedJson) {
  fire<MessageArgs>(state.message_handlers, L"{\"kind\":\"invoke\"}", L"https://zul.localhost/index.html");
  EXPECT_EQ(calls, std::vector<std::string>{"https://zul.localhost/index.html {\"kind\":\"invoke\"}"});
  EXPECT_EQ(state.posted, std::vector<std::wstring>{LR"({"id":1,"ok":true,"value":null})"});

  fire<MessageArgs>(state.message_handlers, L"resize", L"https://zul.localhost/index.html");
  EXPECT_EQ(state.posted.size(), 1U) << "nothing to answer, nothing posted";
}

TEST_F(WebView2HostTest, OnlyTheAppsPagesLoadAndNoWindowOpens) {
  const std::vector<std::pair<std::wstring, bool>> cases = {
      {L"https://zul.localhost/index.html", false},
      {L"blob:https://zul.localhost/5f1c", false},  // the page's own file: a download
      {L"https://example.com/", true},
      {L"https://zul.localhost.example.com/", true},
      {L"file:///C:/Windows/win.ini", true},
  };
  for (const auto& [uri, refused] : cases) {
    EXPECT_EQ(fire<NavigationArgs>(state.navigation_handlers, uri)->cancelled, refused) << narrow(uri);
  }
  EXPECT_TRUE(fire<WindowArgs>(state.window_handlers)->handled);
}

TEST_F(WebView2HostTest, OnlyTheAppPageMayUseTheMicrophone) {
  const std::wstring app = L"https://zul.localhost/index.html";
  const auto state_for = [this](COREWEBVIEW2_PERMISSION_KIND kind, const std::wstring& uri) {
    return fire<PermissionArgs>(state.permission_handlers, kind, uri)->state;
  };
  EXPECT_EQ(state_for(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, app), COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  EXPECT_EQ(state_for(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, L"https://example.com/"),
            COREWEBVIEW2_PERMISSION_STATE_DENY);
  for (const auto kind : {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
                          COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS}) {
    EXPECT_EQ(state_for(kind, app), COREWEBVIEW2_PERMISSION_STATE_DENY) << kind;
  }
}

TEST_F(WebView2HostTest, DownloadsGoWhereTheCoreSaysOrNowhere) {
  auto saved = fire<DownloadArgs>(state.download_handlers, L"C:\\Users\\u\\Downloads\\report.pdf");
  EXPECT_EQ(downloads, std::vector<std::string>{"https://zul.localhost/index.html report.pdf"});
  EXPECT_EQ(saved->path, L"C:\\Saved\\report.pdf");
  EXPECT_TRUE(saved->handled) << "no download bar of the view's own";
  EXPECT_FALSE(saved->cancelled);

  auto refused = fire<DownloadArgs>(state.download_handlers, L"C:\\Users\\u\\Downloads\\refused.bin");
  EXPECT_TRUE(refused->cancelled);
}

}  // namespace
}  // namespace zul::windows_backend
