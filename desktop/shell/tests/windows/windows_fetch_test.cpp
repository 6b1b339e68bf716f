// The WinHTTP fetcher against a loopback server in the control plane's place: what a sink hears,
// in which order, and what the fetcher never does (another address, a reading nobody wants, a
// wait without end).

#include <windows.h>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "platform/windows/windows_fetch.h"
#include "windows_test_support.h"

namespace zul::windows_backend {
namespace {

using testing::LoopbackServer;

// Writes down what it hears; takes `wanted` parts, then asks for no more.
class RecordingSink final : public FetchSink {
 public:
  explicit RecordingSink(std::size_t wanted = SIZE_MAX) : wanted_(wanted) {}
  void answered(int status, std::optional<uint64_t> length) override {
    said.push_back("answered " + std::to_string(status) + " " + (length ? std::to_string(*length) : "unknown"));
  }
  bool received(std::string_view bytes) override {
    body.append(bytes);
    return ++parts < wanted_;
  }
  void finished() override {
    said.emplace_back("finished");
    ended = true;
  }
  void failed(const std::string& text) override {
    said.emplace_back("failed");
    why = text;
    ended = true;
  }

  std::vector<std::string> said;
  std::string body;
  std::string why;
  std::size_t parts = 0;
  bool ended = false;

 private:
  std::size_t wanted_;
};

TEST(WinHttpFetcher, AChunkedAnswerComesWholeWithoutALength) {
  LoopbackServer server([](SOCKET client, const std::string&, HANDLE) {
    (void)LoopbackServer::send_all(client, LoopbackServer::head(200, "Transfer-Encoding: chunked\r\n") +
                                               "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n");
  });
  ASSERT_TRUE(server.listening());
  WinHttpFetcher fetcher;
  auto sink = std::make_shared<RecordingSink>();
  fetcher.get("http://127.0.0.1:8765/api/files/download?path=a%20b", {{"X-ZUL-Target", "ALEX-LAPTOP"}}, sink);
  ASSERT_TRUE(testing::pump_until([&] { return sink->ended; }, 20000));
  EXPECT_EQ(sink->said, (std::vector<std::string>{"answered 200 unknown", "finished"})) << sink->why;
  EXPECT_EQ(sink->body, "hello, world");
}

TEST(WinHttpFetcher, OnlyTheControlPlanesAddressIsFetched) {
  LoopbackServer server([](SOCKET client, const std::string&, HANDLE) {
    (void)LoopbackServer::send_all(client, LoopbackServer::head(200, "Content-Length: 2\r\n") + "ok");
  });
  ASSERT_TRUE(server.listening());
  WinHttpFetcher fetcher;
  for (const std::string url :
       {"http://example.com/api/files", "http://127.0.0.1:8765@example.com/api/files",
        "https://127.0.0.1:8765/api/files", "http://127.0.0.1:87650/api/files", "http://127.0.0.1:8765"}) {
    auto sink = std::make_shared<RecordingSink>();
    fetcher.get(url, {}, sink);
    EXPECT_EQ(sink->said, std::vector<std::string>{"failed"}) << url;  // at once, before any message
    EXPECT_EQ(sink->why, "not an address of the control plane: " + url);
  }
  testing::pump_until([] { return false; }, 200);
  EXPECT_TRUE(server.heads().empty());
}

TEST(WinHttpFetcher, ASinkThatWantsNoMoreEndsTheReading) {
  LoopbackServer server([](SOCKET client, const std::string&, HANDLE stopping) {
    if (LoopbackServer::send_all(client, LoopbackServer::head(200, "Content-Length: 8388608\r\n") +
                                             std::string(std::size_t{1024} * 1024, 'x'))) {
      WaitForSingleObject(stopping, 30000);
    }
  });
  ASSERT_TRUE(server.listening());
  WinHttpFetcher fetcher;
  auto sink = std::make_shared<RecordingSink>(1);
  fetcher.get("http://127.0.0.1:8765/api/files/download", {}, sink);
  ASSERT_TRUE(testing::pump_until([&] { return sink->parts == 1; }, 20000));
  testing::pump_until([] { return false; }, 300);
  EXPECT_EQ(sink->said, std::vector<std::string>{"answered 200 8388608"}) << "nothing after the sink said stop";
  EXPECT_EQ(sink->parts, 1U);
}

// The time limit is for a silence, not for the whole download.
TEST(WinHttpFetcher, GivesUpWhenNothingArrivesForItsQuietLimit) {
  LoopbackServer server([](SOCKET client, const std::string&, HANDLE stopping) {
    if (LoopbackServer::send_all(client, LoopbackServer::head(200, "Content-Length: 1000\r\n") + "0123456789")) {
      WaitForSingleObject(stopping, 30000);
    }
  });
  ASSERT_TRUE(server.listening());
  WinHttpFetcher fetcher(std::chrono::milliseconds(1000));
  auto sink = std::make_shared<RecordingSink>();
  fetcher.get("http://127.0.0.1:8765/api/files/download", {}, sink);
  ASSERT_TRUE(testing::pump_until([&] { return sink->ended; }, 20000));
  EXPECT_EQ(sink->said, (std::vector<std::string>{"answered 200 1000", "failed"}));
  EXPECT_EQ(sink->body, "0123456789");
  // Windows says ERROR_WINHTTP_TIMEOUT, Wine the socket's own time-out.
  EXPECT_TRUE(sink->why == "WinHTTP error 12002" || sink->why.find("(os error 10060)") != std::string::npos)
      << sink->why;
}

}  // namespace
}  // namespace zul::windows_backend
