// The WebView2 host against a test runtime that implements the SDK's own interfaces (every
// method the host does not call answers E_NOTIMPL, from stubs generated out of the SDK's header):
// what the host asks of the browser view, how it answers the view's events (page files, bridge
// messages, navigations, new windows, permissions, downloads), and how it fails.

#include <windows.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/embedded_files.h"
#include "core/utf8.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_webview2.h"
#include "webview2_stubs.h"
#include "windows_test_support.h"

namespace zul {

namespace {
// The literals end in a zero byte that is not part of the file, hence the sizeof - 1 below: INDEX
// occupies 28 bytes and is served as 27.
const unsigned char INDEX[] = "<!doctype html><p>panel</p>";
const unsigned char SCRIPT[] = "console.log(1)";
// Paths have no leading slash, so the host must turn the path of a request into this form before
// the lookup.
const EmbeddedFile PAGE_FILES[] = {
    {"index.html", "text/html; charset=utf-8", INDEX, sizeof INDEX - 1},
    {"assets/app.js", "text/javascript; charset=utf-8", SCRIPT, sizeof SCRIPT - 1},
};
}  // namespace

// This constant and the lookup below are outside the unnamed namespace so that the host, compiled
// separately, can link to them.
const std::string_view PAGE_CONTENT_POLICY = "default-src 'self'";
// Matches the whole path exactly and returns null for an unknown one, which the host turns into a
// 404. The pointer refers to a static array and stays valid.
const EmbeddedFile* find_embedded_file(std::string_view path) {
  for (const auto& file : PAGE_FILES) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

namespace windows_backend {
namespace {

using Microsoft::WRL::ComPtr;

// Strings returned through COM are freed by the receiver with CoTaskMemFree, so they have to come
// from this allocator. The extra character holds the terminator: "ab" needs 3 wide characters.
LPWSTR allocated(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(copy, text.c_str());
  return copy;
}

using namespace webview2_stubs;

// A COM object of the test runtime on the stubs of `Interface`: answers for it and for the
// interfaces it derives from.
template <class Stub, class Interface, class... Bases>
class Fake : public Stub {
 public:
  Fake() = default;
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;
  virtual ~Fake() = default;
  // A plain counter, so an object must be used from one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because the object may be gone by the time the value is returned.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    // The fold compares the id with each entry of Bases. An interface left out of that list is
    // refused even though the class derives from it.
    if (id == IID_IUnknown || id == __uuidof(Interface) || ((id == __uuidof(Bases)) || ...)) {
      *object = static_cast<Interface*>(this);
      // The pointer handed out carries its own reference, which the caller releases.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // The creator's reference. It is passed on by Attach or Detach, not counted again.
  ULONG references_ = 1;
};

// Attach takes over the initial reference, so the count stays at 1. Assigning the raw pointer
// would raise it to 2, and the object would never be deleted.
template <class T, class... Args>
ComPtr<T> made(Args&&... args) {
  ComPtr<T> object;
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

// Everything the host did to the runtime, and the handlers it registered.
struct Runtime {
  // What each start answers, in turn (S_OK once the list is used up): the entry point's own
  // result, then the environment's and the controller's completion.
  std::deque<HRESULT> entry_results, environment_results, controller_results;
  // starts counts calls of the entry point, refused ones included; closed counts controllers told
  // to close.
  int starts = 0, closed = 0;
  // These begin as true, as does dev_tools, so a test that finds false knows the host switched
  // them off.
  bool context_menus = true, browser_keys = true;
  std::vector<ComPtr<ICoreWebView2ProcessFailedEventHandler>> process_handlers;
  std::wstring data_folder;
  HWND parent = nullptr;
  // These lists grow across recreations of the view, so after a second start they hold the entries
  // of both.
  std::vector<std::wstring> document_scripts, executed, posted, navigated, filters;
  RECT bounds{};
  bool visible = false;
  int focus_moves = 0;
  // Empty until the host sets a colour, which tells "never set" apart from a colour of zeros.
  std::optional<COREWEBVIEW2_COLOR> background;
  bool dev_tools = true;
  // The address the view reports as its current page; it does not follow Navigate.
  std::wstring source = L"https://zul.localhost/index.html";
  // The handler lists hold references, so a handler can still be invoked after the view it was
  // registered on has gone.
  std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventHandler>> resource_handlers;
  std::vector<ComPtr<ICoreWebView2WebMessageReceivedEventHandler>> message_handlers;
  std::vector<ComPtr<ICoreWebView2NavigationStartingEventHandler>> navigation_handlers;
  std::vector<ComPtr<ICoreWebView2NewWindowRequestedEventHandler>> window_handlers;
  std::vector<ComPtr<ICoreWebView2PermissionRequestedEventHandler>> permission_handlers;
  std::vector<ComPtr<ICoreWebView2DownloadStartingEventHandler>> download_handlers;
};
// The entry point is a plain function without a context argument, so the fakes reach the current
// test's record through this pointer. It must be set before a start and stay set while the host
// lives.
Runtime* runtime = nullptr;

// Uses up one planned result per call. With {S_OK, E_FAIL}, the first start succeeds, the second
// fails and the third succeeds again because the list is empty.
HRESULT next(std::deque<HRESULT>& results) {
  if (results.empty()) return S_OK;
  const HRESULT result = results.front();
  results.pop_front();
  return result;
}

// A new object is made for each get_Settings call, so what the host sets is kept in the runtime
// and not here.
class FakeSettings final
    : public Fake<StubICoreWebView2Settings3, ICoreWebView2Settings3, ICoreWebView2Settings2, ICoreWebView2Settings> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
    runtime->dev_tools = enabled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override {
    runtime->context_menus = enabled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) override {
    runtime->browser_keys = enabled != FALSE;
    return S_OK;
  }
};

// Calls are recorded and answered with success at once; events happen only when a test fires the
// stored handlers.
class FakeView final
    : public Fake<StubICoreWebView2_4, ICoreWebView2_4, ICoreWebView2_3, ICoreWebView2_2, ICoreWebView2> {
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
    // Building the ComPtr from the raw pointer adds a reference, so the host may release its own
    // after registering. The token is left unwritten, as no removal is modelled.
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
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken*) override {
    runtime->process_handlers.emplace_back(handler);
    return S_OK;
  }
};

// Owns one view for its whole life; a recreated controller therefore brings a new view.
class FakeController final
    : public Fake<StubICoreWebView2Controller2, ICoreWebView2Controller2, ICoreWebView2Controller> {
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
    // The controller keeps its own reference, so the caller needs a separate one.
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    runtime->background = colour;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only counts: the object itself lives on until its last reference is released.
    ++runtime->closed;
    return S_OK;
  }

 private:
  ComPtr<FakeView> view_ = made<FakeView>();
};

// A response as the host built it: status, headers and the bytes of its stream.
class FakeResponse final : public Fake<StubICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse> {
 public:
  // Copies the stream's bytes at once, so the body can be checked after the host has let go of the
  // stream. Reading starts at the stream's current position, so a stream left at its end would
  // give an empty body.
  FakeResponse(IStream* content, int given_status, std::wstring given_headers)
      : status(given_status), headers(std::move(given_headers)) {
    // A response may have no content; its body then stays empty.
    if (content == nullptr) return;
    char buffer[256];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0) body.append(buffer, got);
  }
  int status;
  std::wstring headers;
  std::string body;
};

class FakeEnvironment final : public Fake<StubICoreWebView2Environment, ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Recorded before the result is drawn, so a failed controller start still shows its parent
    // window.
    runtime->parent = parent;
    const HRESULT result = next(runtime->controller_results);
    // Invoked before this call returns, so the host's completion code runs inside its own request.
    // The temporary reference lasts until Invoke is done; a host that wants to keep the controller
    // must add its own.
    return handler->Invoke(result, SUCCEEDED(result) ? made<FakeController>().Get() : nullptr);
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    *response = made<FakeResponse>(content, status, headers).Detach();
    return S_OK;
  }
};

// The events' arguments, each recording what the host answered.
class ResourceArgs final
    : public Fake<StubICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgs> {
  // The address is read in two steps, arguments and then request, so the fake needs this inner
  // object as well.
  class Request final : public Fake<StubICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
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
    // The cast holds because responses are created by FakeEnvironment alone. The ComPtr adds a
    // reference, which keeps the response alive for the test after the event.
    response = static_cast<FakeResponse*>(given);
    return S_OK;
  }
  ComPtr<FakeResponse> response;

 private:
  std::wstring uri_;
};

class MessageArgs final
    : public Fake<StubICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The source is given separately from the text, so a test can choose which page appears to have
  // posted the message.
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

class NavigationArgs final
    : public Fake<StubICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgs> {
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
  // Starts as false, so an event the host leaves unanswered counts as an allowed navigation.
  bool cancelled = false;

 private:
  std::wstring uri_;
};

class WindowArgs final
    : public Fake<StubICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  bool handled = false;
};

class PermissionArgs final
    : public Fake<StubICoreWebView2PermissionRequestedEventArgs, ICoreWebView2PermissionRequestedEventArgs> {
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
  // DEFAULT is the untouched state: comparing with ALLOW or DENY shows that the host decided.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

 private:
  COREWEBVIEW2_PERMISSION_KIND kind_;
  std::wstring uri_;
};

class DownloadArgs final
    : public Fake<StubICoreWebView2DownloadStartingEventArgs, ICoreWebView2DownloadStartingEventArgs> {
 public:
  // The path starts as the browser's suggestion and is overwritten when the host chooses another
  // target.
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

class ProcessArgs final : public Fake<StubICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The runtime's entry point, as the loader offers it.
HRESULT STDAPICALLTYPE fake_entry(PCWSTR, PCWSTR data_folder, ICoreWebView2EnvironmentOptions*,
                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Counted before the result is drawn, so a refused attempt is a start too.
  ++runtime->starts;
  runtime->data_folder = data_folder;
  // A refusal here is returned directly and the handler is never called. A failure of the
  // environment instead travels through the handler, which is the later path the recovery tests
  // exercise.
  if (const HRESULT refused = next(runtime->entry_results); FAILED(refused)) return refused;
  const HRESULT result = next(runtime->environment_results);
  return handler->Invoke(result, SUCCEEDED(result) ? made<FakeEnvironment>().Get() : nullptr);
}

// Members are public because the recovery cases reach them through a WebView2HostTest reference,
// which protected access from a derived test class would not permit.
class WebView2HostTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Set before start, since the entry point writes to it at once.
    runtime = &state;
    start();
  }

  // Starts the host on the runtime as the test prepared it.
  void start() {
    failures.clear();
    // The previous host goes before the next is created, so two never share the record. calls and
    // downloads are not cleared here.
    host.reset();
    auto created = create_web_host(
        WebHostSetup{reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)),  // the host only hands it on
                     std::filesystem::path(L"C:\\zul\\.tools\\desktop-webview"),
                     [this](std::string_view message, std::string_view page) -> std::optional<std::string> {
                       calls.emplace_back(std::string(page) + " " + std::string(message));
                       // An empty answer stands for a message that needs no reply.
                       if (message == "resize") return std::nullopt;
                       return std::string(R"({"id":1,"ok":true,"value":null})");
                     },
                     [this](std::string_view suggested, std::string_view page) -> Result<std::filesystem::path> {
                       downloads.emplace_back(std::string(page) + " " + std::string(suggested));
                       if (suggested == "refused.bin") return fail("not from the app's page");
                       // A folder other than the suggested one shows the host passes the answer on.
                       return std::filesystem::path(L"C:\\Saved") / wide(suggested);
                     },
                     [this](const std::string& error) { failures.push_back(error); }},
        fake_entry);
    // A failed ASSERT leaves this helper only, not the calling test, and host then stays null.
    ASSERT_TRUE(created.ok()) << created.error();
    host = std::move(created.value());
  }

  // Lets the host's deferred recovery run.
  void settle() {
    // The condition is never true, so messages are pumped for the full limit. That also lets a
    // test show that nothing happened.
    testing::pump_until([] { return false; }, 200);
  }
  void TearDown() override {
    // Before runtime is cleared, because a host going away can still call into fakes that write
    // through that pointer.
    host.reset();
    runtime = nullptr;
  }

  // Raises an event on each registered handler and returns the arguments so the test can read the
  // host's answer. The sender is null, so handlers cannot rely on it.
  template <class Args, class Handlers, class... Given>
  ComPtr<Args> fire(Handlers& handlers, Given&&... given) {
    auto args = made<Args>(std::forward<Given>(given)...);
    // A handler must not register others during this loop, as growing the vector would invalidate
    // the iteration. The host's recovery is deferred, which keeps to this.
    for (auto& handler : handlers) handler->Invoke(nullptr, args.Get());
    return args;
  }

  // Declared before host and so destroyed after it.
  Runtime state;
  std::unique_ptr<WebHost> host;
  std::vector<std::string> calls;
  std::vector<std::string> downloads;
  std::vector<std::string> failures;
};

TEST_F(WebView2HostTest, ShowsTheAppPageFromItsOwnOriginWithTheBridgeAndAClearBackground) {
  // SetUp has already started the host, so these checks look at what that start did.
  EXPECT_EQ(state.data_folder, L"C:\\zul\\.tools\\desktop-webview");
  EXPECT_EQ(state.parent, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)));
  EXPECT_EQ(state.navigated, std::vector<std::wstring>{L"https://zul.localhost/index.html"});
  // The filter covers the whole origin, so requests for page files reach the handler instead of
  // the network.
  EXPECT_EQ(state.filters, std::vector<std::wstring>{L"https://zul.localhost/*"});
  ASSERT_EQ(state.document_scripts.size(), 1U);
  const std::string script = narrow(state.document_scripts.front());
  EXPECT_NE(script.find("\"https://zul.localhost\""), std::string::npos) << "runs in the app origin only";
  EXPECT_NE(script.find("window.chrome.webview"), std::string::npos) << "posted messages both ways";
  ASSERT_TRUE(state.background.has_value());
  // Alpha 0 lets what is behind the view show through.
  EXPECT_EQ(state.background->A, 0);
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.dev_tools);
  EXPECT_FALSE(state.context_menus) << "no context menu of the view's own";
  EXPECT_FALSE(state.browser_keys) << "no reload, print or find keys";

  host->resize(RECT{0, 0, 460, 900});
  EXPECT_EQ(state.bounds.right, 460);
  EXPECT_EQ(state.bounds.bottom, 900);
  host->focus();
  EXPECT_EQ(state.focus_moves, 1);
  // A null payload must arrive in the script as the JSON word null.
  host->emit("zul://toggle", nullptr);
  ASSERT_EQ(state.executed.size(), 1U);
  EXPECT_NE(narrow(state.executed.front()).find(R"(__ZUL_SHELL_EMIT__("zul://toggle", null))"), std::string::npos);
}

TEST_F(WebView2HostTest, ServesTheEmbeddedFilesWithTheirHeaders) {
  // The bare root has to be served as index.html.
  auto index = fire<ResourceArgs>(state.resource_handlers, L"https://zul.localhost/");
  ASSERT_TRUE(index->response);
  EXPECT_EQ(index->response->status, 200);
  EXPECT_EQ(index->response->body, "<!doctype html><p>panel</p>");
  EXPECT_NE(narrow(index->response->headers).find("Content-Security-Policy: default-src 'self'"), std::string::npos);

  // Query and fragment are dropped before the lookup: assets/app.js?v=2#x finds assets/app.js.
  auto script = fire<ResourceArgs>(state.resource_handlers, L"https://zul.localhost/assets/app.js?v=2#x");
  EXPECT_EQ(script->response->status, 200);
  EXPECT_EQ(script->response->body, "console.log(1)");
  EXPECT_NE(narrow(script->response->headers).find("text/javascript"), std::string::npos);

  // An unknown file gets a real 404 response; without one, dereferencing response here would fail.
  EXPECT_EQ(fire<ResourceArgs>(state.resource_handlers, L"https://zul.localhost/missing.js")->response->status, 404);
}

TEST_F(WebView2HostTest, BridgeMessagesGoToTheCoreAndRepliesComeBackAsPostedJson) {
  fire<MessageArgs>(state.message_handlers, L"{\"kind\":\"invoke\"}", L"https://zul.localhost/index.html");
  // The callback records page and message joined by a space, so this also checks that the source
  // address is passed on.
  EXPECT_EQ(calls, std::vector<std::string>{"https://zul.localhost/index.html {\"kind\":\"invoke\"}"});
  EXPECT_EQ(state.posted, std::vector<std::wstring>{LR"({"id":1,"ok":true,"value":null})"});

  fire<MessageArgs>(state.message_handlers, L"resize", L"https://zul.localhost/index.html");
  // Still the one entry from the first message.
  EXPECT_EQ(state.posted.size(), 1U) << "nothing to answer, nothing posted";
}

TEST_F(WebView2HostTest, OnlyTheAppsPagesLoadAndNoWindowOpens) {
  // The flag is true where the navigation must be cancelled. The fourth address begins with the
  // app's host name but belongs to another domain, so comparing a prefix without the closing slash
  // would let it through.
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
  // Each call fires a new event, so one decision cannot leak into the next.
  const auto state_for = [this](COREWEBVIEW2_PERMISSION_KIND kind, const std::wstring& uri) {
    return fire<PermissionArgs>(state.permission_handlers, kind, uri)->state;
  };
  EXPECT_EQ(state_for(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, app), COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  EXPECT_EQ(state_for(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, L"https://example.com/"),
            COREWEBVIEW2_PERMISSION_STATE_DENY);
  // Being the app's page is not enough: these kinds are denied to it as well.
  for (const auto kind : {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
                          COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS}) {
    EXPECT_EQ(state_for(kind, app), COREWEBVIEW2_PERMISSION_STATE_DENY) << kind;
  }
}

TEST_F(WebView2HostTest, DownloadsGoWhereTheCoreSaysOrNowhere) {
  auto saved = fire<DownloadArgs>(state.download_handlers, L"C:\\Users\\u\\Downloads\\report.pdf");
  // The page comes from the view's current source, and the suggestion is cut down to its file
  // name, so the browser's folder does not reach the callback.
  EXPECT_EQ(downloads, std::vector<std::string>{"https://zul.localhost/index.html report.pdf"});
  EXPECT_EQ(saved->path, L"C:\\Saved\\report.pdf");
  EXPECT_TRUE(saved->handled) << "no download bar of the view's own";
  EXPECT_FALSE(saved->cancelled);

  auto refused = fire<DownloadArgs>(state.download_handlers, L"C:\\Users\\u\\Downloads\\refused.bin");
  // A failed answer from the callback has to cancel, or the file would be saved at the browser's
  // suggestion.
  EXPECT_TRUE(refused->cancelled);
}

// A failure after the start (delivered through a completion handler, or a process of the view
// ending) recreates the view once; the next one is reported as the end of the view.
TEST_F(WebView2HostTest, ALateFailureRecreatesTheViewOnceThenEndsIt) {
  // Returns a function that fires the event later. The kind is captured by value because this call
  // has ended by then.
  const auto process_ends = [](COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    return [kind](WebView2HostTest& test) { test.fire<ProcessArgs>(test.state.process_handlers, kind); };
  };
  const auto browser_exits = process_ends(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  const auto nothing = [](WebView2HostTest&) {};
  // The two steps differ in time: prepare plans failures that the start itself will meet, and fail
  // acts on a view that is already running.
  struct Case {
    const char* what;
    std::function<void(Runtime&)> prepare;  // before the start
    std::function<void(WebView2HostTest&)> fail;
  };
  const std::vector<Case> cases = {
      {"the environment's completion fails", [](Runtime& r) { r.environment_results = {E_FAIL}; }, nothing},
      {"the controller's completion fails", [](Runtime& r) { r.controller_results = {E_ACCESSDENIED}; }, nothing},
      {"the browser process exits", [](Runtime&) {}, browser_exits},
      {"the page's process exits", [](Runtime&) {},
       process_ends(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)},
  };
  for (const auto& [what, prepare, fail] : cases) {
    SCOPED_TRACE(what);
    // The old host goes while its record is still intact. Assigning a new Runtime keeps the
    // address, so the global pointer remains valid.
    host.reset();
    state = Runtime{};
    prepare(state);
    start();
    fail(*this);
    // Taken after the failure but before messages are pumped; the expected increase of one thus
    // shows that the restart is deferred and does not happen inside the handler.
    const int starts = state.starts;
    settle();
    EXPECT_EQ(state.starts, starts + 1) << "recreated once";
    EXPECT_TRUE(failures.empty());
    // The planned failure has been used up, so the second start succeeds and navigates.
    ASSERT_FALSE(state.navigated.empty()) << "the page shows again";
    EXPECT_EQ(state.navigated.back(), L"https://zul.localhost/index.html");

    // After a process exit the list holds the handlers of the old view and of the new one, and
    // both are invoked. Exactly one report may follow.
    browser_exits(*this);
    settle();
    EXPECT_EQ(state.starts, starts + 1) << "not again";
    ASSERT_EQ(failures.size(), 1U);
    // The reported reason is that of the second failure, a browser exit, in each of the cases,
    // whatever the first one was.
    EXPECT_EQ(failures.front(),
              "the WebView2 browser view could not start: " +
                  os_error_text(static_cast<unsigned long>(HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED))));
    EXPECT_GE(state.closed, 1) << "the dead view is closed";
  }
}

TEST_F(WebView2HostTest, AFailedRecreationEndsTheViewWithItsReason) {
  // The first start passes the entry point and then fails at its controller; the restart is
  // refused at the entry point. The report must carry the second reason, which names the runtime.
  state.entry_results = {S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)};
  state.controller_results = {E_FAIL};
  start();
  settle();
  ASSERT_EQ(failures.size(), 1U);
  EXPECT_NE(failures.front().find("WebView2 Runtime"), std::string::npos) << failures.front();
}

TEST_F(WebView2HostTest, HelperProcessesEndingLeaveTheViewAlone) {
  for (const auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED}) {
    // These kinds do not end the page or the browser, so neither a restart nor a report may
    // follow.
    fire<ProcessArgs>(state.process_handlers, kind);
  }
  settle();
  // The single start is the one made by SetUp.
  EXPECT_EQ(state.starts, 1);
  EXPECT_EQ(state.closed, 0);
  EXPECT_TRUE(failures.empty());
}

// Uses no fixture, because its SetUp would demand a successful start.
TEST(WebView2Start, WithoutARuntimeTheErrorNamesItAndWhereToGetIt) {
  Runtime refused;
  // Refused at the entry point, so the error is returned by create_web_host and the failure
  // callback must stay silent.
  refused.entry_results = {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)};
  runtime = &refused;
  auto created = create_web_host(
      WebHostSetup{nullptr, L"C:\\data", nullptr, nullptr, [](const std::string&) { FAIL() << "not started at all"; }},
      fake_entry);
  // Cleared before the local record goes out of scope; the failed start left no host that could
  // still use it.
  runtime = nullptr;
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(),
            "the Microsoft Edge WebView2 Runtime, which shows the panel, is not installed: install the Evergreen "
            "WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ and start ZUL again");
  // Other codes get the general text with the system's message and no advice to install anything.
  EXPECT_EQ(web_view_start_error(E_ACCESSDENIED),
            "the WebView2 browser view could not start: " + os_error_text(static_cast<unsigned long>(E_ACCESSDENIED)));
}

TEST(WebView2Start, TheLoaderComesFromTheGivenFolderOnly) {
  const auto folder = std::filesystem::temp_directory_path() / "zul-no-loader";
  // The folder exists but is empty, so the load fails even on a machine that has the loader
  // elsewhere.
  std::filesystem::create_directories(folder);
  const auto loaded = load_webview2_loader(folder);
  ASSERT_FALSE(loaded.ok());
  // rfind with position 0 tests whether the text starts this way. The system's own reason follows
  // the colon and is left unchecked, as it varies.
  EXPECT_EQ(loaded.error().rfind("the WebView2 loader " + path_text(folder / "WebView2Loader.dll") +
                                     " could not be loaded (install ZUL again): ",
                                 0),
            0U)
      << loaded.error();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace windows_backend
}  // namespace zul
