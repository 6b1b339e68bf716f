#pragma once

#include <windows.h>

#include <winhttp.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file_download.h"

namespace zul::windows_backend {

// Seconds without a byte before a download is given up: the page's own limit.
inline constexpr std::chrono::milliseconds FETCH_QUIET_LIMIT = std::chrono::seconds(300);

// WinHTTP, asynchronous, with every step handed to the UI thread through a message-only window:
// the sink hears of each part there, and the next part is asked for only once it has taken this
// one, so no more than one part is held at a time. It fetches from the control plane's address
// alone: no proxy, no redirect, no cookies; given up when nothing arrives for `quiet_limit`.
// Made, used and destroyed on the UI thread.
class WinHttpFetcher final : public HttpFetcher {
 public:
  explicit WinHttpFetcher(std::chrono::milliseconds quiet_limit = FETCH_QUIET_LIMIT);
  WinHttpFetcher(const WinHttpFetcher&) = delete;
  WinHttpFetcher& operator=(const WinHttpFetcher&) = delete;
  // Downloads still under way fail (their sinks remove what they wrote).
  ~WinHttpFetcher() override;

  void get(const std::string& url, const std::vector<HttpHeader>& headers, std::shared_ptr<FetchSink> sink) override;

 private:
  struct Channel;
  struct Fetch {
    HINTERNET request = nullptr;
    Channel* channel = nullptr;  // owned by WinHTTP's callback until the request's handle closes
    std::shared_ptr<FetchSink> sink;
  };

  Status open_session();
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void on_step(UINT step, uint64_t id, LPARAM value);
  void read_next(uint64_t id, Fetch& fetch);
  void end(uint64_t id);
  void give_up(uint64_t id, unsigned long error);

  std::chrono::milliseconds quiet_limit_;
  HWND window_ = nullptr;
  HINTERNET session_ = nullptr;
  HINTERNET connection_ = nullptr;
  std::map<uint64_t, Fetch> fetches_;
  uint64_t last_id_ = 0;
};

}  // namespace zul::windows_backend
