#pragma once

#include <winsock2.h>

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zul::windows_backend::testing {

// A small HTTP server in the control plane's place (127.0.0.1:8765), in a thread of the test. It
// takes one connection at a time, keeps each request's head and lets `answer` write the reply;
// the connection closes when `answer` returns. An answer that holds the connection open waits on
// `stopping`, which is set when the server goes; then its port is free and its thread ended.
class LoopbackServer {
 public:
  using Answer = std::function<void(SOCKET client, const std::string& head, HANDLE stopping)>;
  explicit LoopbackServer(Answer answer);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  [[nodiscard]] bool listening() const { return listener_ != INVALID_SOCKET; }
  [[nodiscard]] std::vector<std::string> heads() const;

  // Writes all of `bytes`; false once the client is gone.
  static bool send_all(SOCKET client, std::string_view bytes);
  // A status line, `headers` (each ending in CRLF) and the end of the head.
  static std::string head(int status, const std::string& headers);

 private:
  void serve();

  Answer answer_;
  SOCKET listener_ = INVALID_SOCKET;
  HANDLE stopping_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// The value of header `name` in a request's head ("" when it has none).
std::string header_value(const std::string& head, const std::string& name);

}  // namespace zul::windows_backend::testing
