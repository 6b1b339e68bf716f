#include "platform/windows/windows_fetch.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/windows/windows_text.h"

namespace zul::windows_backend {
namespace {

constexpr DWORD PART_SIZE = 256 * 1024;
constexpr wchar_t WINDOW_CLASS[] = L"ZULFetch";
constexpr INTERNET_PORT CONTROL_PLANE_PORT = 8765;
constexpr wchar_t CONTROL_PLANE_HOST[] = L"127.0.0.1";

// The steps WinHTTP reports, posted to the fetcher's window with the fetch's id and a number.
enum Step : UINT {
  SENT = WM_APP + 1,  // the request is out: its answer can be waited for
  ANSWERED,           // the status and headers are in
  AVAILABLE,          // this many bytes of the body can be read at once (0 at its end)
  PART,               // a part of the body is in the buffer (its size)
  BROKEN,             // it failed (the WinHTTP error)
};

std::string winhttp_error_text(unsigned long code) {
  // WinHTTP's own errors (12001 on) have no text in the system's message table.
  if (code > WINHTTP_ERROR_BASE && code < WINHTTP_ERROR_BASE + 1000) return "WinHTTP error " + std::to_string(code);
  return os_error_text(code);
}

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX) ==
      FALSE) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

// The body's length when the answer states it plainly: not chunked, not compressed.
std::optional<uint64_t> body_length(HINTERNET request) {
  if (header(request, WINHTTP_QUERY_TRANSFER_ENCODING)) return std::nullopt;
  if (const auto coding = header(request, WINHTTP_QUERY_CONTENT_ENCODING); coding && *coding != L"identity") {
    return std::nullopt;
  }
  const auto text = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  uint64_t length = 0;
  for (const wchar_t c : *text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    length = length * 10 + static_cast<uint64_t>(c - L'0');
  }
  return length;
}

}  // namespace

// What WinHTTP's callback threads reach: where to post, under which id, and the buffer a read
// fills. Freed by the callback when the request's handle closes, which is WinHTTP's last word on
// it, so a read still under way when the fetcher goes never writes into freed memory.
struct WinHttpFetcher::Channel {
  HWND window;
  uint64_t id;
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(PART_SIZE);

  void post(UINT step, LPARAM value) const { PostMessageW(window, step, static_cast<WPARAM>(id), value); }

  static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length) {
    auto* channel = reinterpret_cast<Channel*>(context);
    if (channel == nullptr) return;  // the session's and the connection's own handles
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        channel->post(SENT, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        channel->post(ANSWERED, 0);
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        channel->post(AVAILABLE, static_cast<LPARAM>(*static_cast<DWORD*>(information)));
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        channel->post(PART, static_cast<LPARAM>(length));
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        channel->post(BROKEN, static_cast<LPARAM>(static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError));
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        delete channel;
        break;
      default:
        break;
    }
  }
};

WinHttpFetcher::WinHttpFetcher(std::chrono::milliseconds quiet_limit) : quiet_limit_(quiet_limit) {}

WinHttpFetcher::~WinHttpFetcher() {
  while (!fetches_.empty()) give_up(fetches_.begin()->first, ERROR_WINHTTP_OPERATION_CANCELLED);
  if (connection_ != nullptr) WinHttpCloseHandle(connection_);
  if (session_ != nullptr) WinHttpCloseHandle(session_);
  if (window_ != nullptr) DestroyWindow(window_);
}

Status WinHttpFetcher::open_session() {
  if (session_ != nullptr) return success();
  static const ATOM registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&window_class);
  }();
  if (registered == 0) return fail(last_error_text());
  if (window_ == nullptr) {
    window_ =
        CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) return fail(last_error_text());
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // No proxy: the control plane is on this machine, and what it answers goes nowhere else.
  HINTERNET session = WinHttpOpen(L"ZUL desktop", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) return fail(winhttp_error_text(GetLastError()));
  const int quiet = static_cast<int>(quiet_limit_.count());
  if (WinHttpSetStatusCallback(session, Channel::on_status,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK ||
      WinHttpSetTimeouts(session, quiet, quiet, quiet, quiet) == FALSE) {
    const DWORD error = GetLastError();
    WinHttpCloseHandle(session);
    return fail(winhttp_error_text(error));
  }
  HINTERNET connection = WinHttpConnect(session, CONTROL_PLANE_HOST, CONTROL_PLANE_PORT, 0);
  if (connection == nullptr) {
    const DWORD error = GetLastError();
    WinHttpCloseHandle(session);
    return fail(winhttp_error_text(error));
  }
  session_ = session;
  connection_ = connection;
  return success();
}

void WinHttpFetcher::get(const std::string& url, const std::vector<HttpHeader>& headers,
                         std::shared_ptr<FetchSink> sink) {
  // The connection goes to the control plane's address whatever the URL says; a URL naming
  // another place is refused rather than sent there.
  const std::string base = std::string(CONTROL_PLANE_URL) + "/";
  if (url.compare(0, base.size(), base) != 0) return sink->failed("not an address of the control plane: " + url);
  if (auto ready = open_session(); !ready.ok()) return sink->failed(ready.error());

  // The path goes out as the core checked it: WinHTTP escapes nothing more.
  const std::wstring path = wide(url.substr(base.size() - 1));
  HINTERNET request =
      WinHttpOpenRequest(connection_, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
  if (request == nullptr) return sink->failed(winhttp_error_text(GetLastError()));
  const uint64_t id = ++last_id_;
  auto* channel = new Channel{window_, id};
  auto context = reinterpret_cast<DWORD_PTR>(channel);
  if (WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) == FALSE) {
    const DWORD error = GetLastError();
    WinHttpCloseHandle(request);  // closed without the context: the channel is still ours
    delete channel;
    return sink->failed(winhttp_error_text(error));
  }
  fetches_[id] = Fetch{request, channel, std::move(sink)};

  // A redirect could lead anywhere: it is answered to the page as it came.
  DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  // A slow control plane may take as long to begin its answer as to send any part of it.
  auto waiting = static_cast<DWORD>(quiet_limit_.count());
  bool ready = WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled) != FALSE;
  (void)WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &waiting, sizeof waiting);
  for (const auto& [name, value] : headers) {
    if (!ready) break;
    std::string line = name;
    line.append(": ").append(value);
    const std::wstring wide_line = wide(line);
    ready = WinHttpAddRequestHeaders(request, wide_line.c_str(), static_cast<DWORD>(wide_line.size()),
                                     WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) != FALSE;
  }
  if (!ready ||
      WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context) == FALSE) {
    give_up(id, GetLastError());
  }
}

LRESULT CALLBACK WinHttpFetcher::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= SENT && message <= BROKEN) {
    if (auto* fetcher = reinterpret_cast<WinHttpFetcher*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      fetcher->on_step(message, static_cast<uint64_t>(wparam), lparam);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void WinHttpFetcher::on_step(UINT step, uint64_t id, LPARAM value) {
  const auto found = fetches_.find(id);
  if (found == fetches_.end()) return;  // ended already: what was still on its way is dropped
  Fetch& fetch = found->second;
  switch (step) {
    case SENT:
      if (WinHttpReceiveResponse(fetch.request, nullptr) == FALSE) give_up(id, GetLastError());
      return;
    case ANSWERED: {
      DWORD status = 0;
      DWORD size = sizeof status;
      if (WinHttpQueryHeaders(fetch.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) == FALSE) {
        return give_up(id, GetLastError());
      }
      fetch.sink->answered(static_cast<int>(status), body_length(fetch.request));
      return read_next(id, fetch);
    }
    case AVAILABLE: {
      const auto available = static_cast<DWORD>(value);
      if (available == 0) {
        fetch.sink->finished();
        return end(id);
      }
      // What is there already: a read never waits to fill the buffer.
      if (WinHttpReadData(fetch.request, fetch.channel->buffer.get(), std::min(available, PART_SIZE), nullptr) ==
          FALSE) {
        give_up(id, GetLastError());
      }
      return;
    }
    case PART: {
      const auto size = static_cast<std::size_t>(value);
      // Nothing although something was there: the body ended early, which the sink judges.
      if (size == 0) {
        fetch.sink->finished();
        return end(id);
      }
      if (!fetch.sink->received(std::string_view(fetch.channel->buffer.get(), size))) return end(id);
      return read_next(id, fetch);
    }
    case BROKEN:
      return give_up(id, static_cast<unsigned long>(value));
    default:
      return;
  }
}

void WinHttpFetcher::read_next(uint64_t id, Fetch& fetch) {
  // Asynchronous: the count comes with the step, never through the last argument.
  if (WinHttpQueryDataAvailable(fetch.request, nullptr) == FALSE) give_up(id, GetLastError());
}

void WinHttpFetcher::end(uint64_t id) {
  const auto found = fetches_.find(id);
  if (found == fetches_.end()) return;
  WinHttpCloseHandle(found->second.request);
  fetches_.erase(found);
}

void WinHttpFetcher::give_up(uint64_t id, unsigned long error) {
  const auto found = fetches_.find(id);
  if (found == fetches_.end()) return;
  const auto sink = found->second.sink;
  end(id);
  sink->failed(winhttp_error_text(error));
}

}  // namespace zul::windows_backend
