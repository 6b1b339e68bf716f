/*
 * Runs a one-connection-at-a-time HTTP listener on its own thread so that a test can script the
 * replies. The constructor binds and listens before it starts the thread; serve then accepts a
 * client, reads up to the blank line, records the head under the mutex and calls the answer. The
 * destructor signals the event, closes the listener and joins, in that order, so neither the loop
 * nor a waiting answer outlives the object.
 */
#include "loopback_server.h"

#include <algorithm>
#include <cctype>

namespace zul::windows_backend::testing {

// The event is manual-reset and starts unset: once set it stays set for both the loop and an
// answer waiting on it.
LoopbackServer::LoopbackServer(Answer answer)
    : answer_(std::move(answer)), stopping_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8765);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    return;
  }
  listener_ = listener;
  // Started last, because serve reads listener_ without a lock.
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  SetEvent(stopping_);
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends the wait in accept
  if (thread_.joinable()) thread_.join();
  // Closed only after the join, as the thread may still be waiting on it.
  CloseHandle(stopping_);
  WSACleanup();
}

std::vector<std::string> LoopbackServer::heads() const {
  const std::lock_guard lock(mutex_);
  // Returns a copy, since the server thread may append once the lock is released.
  return heads_;
}

void LoopbackServer::serve() {
  while (WaitForSingleObject(stopping_, 0) == WAIT_TIMEOUT) {
    const SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      // Body bytes that arrive with the end of the head stay in this string too.
      head.append(buffer, static_cast<std::size_t>(got));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      {
        // Released before answer_ runs, so heads() is not blocked by an answer that holds its
        // connection open.
        const std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      answer_(client, head, stopping_);
    }
    shutdown(client, SD_BOTH);
    closesocket(client);
  }
}

bool LoopbackServer::send_all(SOCKET client, std::string_view bytes) {
  while (!bytes.empty()) {
    // Capped at 65536 bytes so the length fits an int; send may take fewer, and the loop continues
    // with the rest.
    const int sent = send(client, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1U << 16U)), 0);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string LoopbackServer::head(int status, const std::string& headers) {
  return "HTTP/1.1 " + std::to_string(status) + " Answer\r\n" + headers + "Connection: close\r\n\r\n";
}

std::string header_value(const std::string& head, const std::string& name) {
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  // The leading line break ties the match to the start of a header line.
  const std::string wanted = "\r\n" + lower(name) + ":";
  // Lowering keeps the length, so a position found here is valid in head.
  const std::string folded = lower(head);
  const auto at = folded.find(wanted);
  if (at == std::string::npos) return "";
  auto start = at + wanted.size();
  while (start < head.size() && head[start] == ' ') ++start;
  return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace zul::windows_backend::testing
