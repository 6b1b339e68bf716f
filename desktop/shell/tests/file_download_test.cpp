/*
 * Plays file downloads without a network. A Rig starts a download, FakeFetcher stores the request
 * together with its sink, and the test then calls answered, received, finished or failed on that
 * sink as an HTTP client would. What came of it shows in the fake files, in the events told to the
 * page and in the result of start. A sink exists once a start has succeeded, and answered comes
 * before the parts.
 */
#include "core/file_download.h"

#include <gtest/gtest.h>

#include "core/commands.h"
#include "core/utf8.h"
#include "fake_platform.h"

namespace zul {
namespace {

using json = nlohmann::json;
using testing::FakeFiles;
using testing::FakeShell;

// Keeps what was asked for; the test plays the answer through the sink.
class FakeFetcher final : public HttpFetcher {
 public:
  struct Asked {
    std::string url;
    std::vector<HttpHeader> headers;
    // Shared ownership keeps the sink alive after the download has ended, so tests can still send
    // it late calls.
    std::shared_ptr<FetchSink> sink;
  };
  std::vector<Asked> asked;
  void get(const std::string& url, const std::vector<HttpHeader>& headers, std::shared_ptr<FetchSink> sink) override {
    // Returns with nothing answered, so the download stays under way until the test plays the
    // answer.
    asked.push_back({url, headers, std::move(sink)});
  }
};

// A file in the rig's Downloads as texts show it (with the system's own separator).
std::string shown_in_downloads(const std::string& name) {
  return path_text(std::filesystem::path("/home/u/Downloads") / name);
}

struct Rig {
  FakeFiles files;
  FakeFetcher fetcher;
  std::vector<json> events;
  // Read through the lambda below at the time it is called, so a test can change it between two
  // starts.
  Result<std::filesystem::path> folder = std::filesystem::path("/home/u/Downloads");
  // Comes last because it uses the members above. Its callbacks hold `this`, so a Rig must stay
  // where it was built.
  FileDownloads downloads{files, fetcher, [this] { return folder; }, [this](const json& e) { events.push_back(e); }};

  Result<std::filesystem::path> start(const std::string& id, const std::string& path, const std::string& name,
                                      const std::string& target = "") {
    // The token ends with a line break, as one read from a text file may.
    return downloads.start({id, path, name, target}, "tok-123\n");
  }
  // Belongs to the newest request, and may be used only after at least one was made, since back()
  // needs a vector that is not empty.
  FetchSink& sink() { return *fetcher.asked.back().sink; }
};

TEST(ControlPlanePath, OnlyTheControlPlanesOwnPathsAsTheyStand) {
  // Accepted paths must come back byte for byte: decoding and encoding again could change which
  // file is meant.
  const std::string download = "/api/files/download?path=C%3A%5CUsers%5Calex%5Cr%C3%A9sum%C3%A9.pdf";
  for (const std::string& good : {download, std::string("/api/screen/shot.png"), std::string("/api/a?b=c&d=e:f@g")}) {
    EXPECT_EQ(control_plane_path(good).value(), good);
  }
  const std::string refused[] = {
      "http://example.com/api/files",     // another host
      "//example.com/api/files",          // a host without a scheme
      "/apk/abc",                         // not the API
      "api/files/download",               // not a path
      "/api/../secrets/local_api_token",  // climbs out of the API
      "/api/%2e%2E/secrets",              // the same, encoded
      "/api/./x/../..",                   //
      "/api/files@evil.example/x\\y",     // a backslash some clients read as a slash
      "/api/files#frag",                  // a fragment
      "/api/files?path=a b",              // a space
      "/api/files\r\nHost: evil",         // a header smuggled in
      "/api/files?path=\xC3\xA9",         // bytes that are not ASCII
      "/api/files?path=%zz",              // a broken escape
      "/api/files?path=%4",               //
      "/api/" + std::string(9000, 'a'),   // too long
  };
  // Refused and not repaired; the text of the refusal is left open here.
  for (const auto& bad : refused) EXPECT_FALSE(control_plane_path(bad).ok()) << bad;
}

TEST(FileDownloads, WritesTheFileAsItComesAndTellsThePageHowFar) {
  Rig rig;
  const auto file = rig.start("d1", "/api/files/download?path=%2Fdata%2Fbig.iso", "big.iso", "ALEX-LAPTOP");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file.value(), "/home/u/Downloads/big.iso");
  ASSERT_EQ(rig.fetcher.asked.size(), 1U);
  const auto& asked = rig.fetcher.asked[0];
  // The path is put behind the loopback address with its escapes untouched.
  EXPECT_EQ(asked.url, "http://127.0.0.1:8765/api/files/download?path=%2Fdata%2Fbig.iso");
  // Stops before the headers are read by index.
  ASSERT_EQ(asked.headers.size(), 2U);
  EXPECT_EQ(asked.headers[0].name, "Authorization");
  EXPECT_EQ(asked.headers[0].value, "Bearer tok-123");  // the line break the file ended with is not sent
  EXPECT_EQ(asked.headers[1].name, "X-ZUL-Target");
  EXPECT_EQ(asked.headers[1].value, "ALEX-LAPTOP");

  // 10 MiB in 64 KiB parts: told at the start, about every 1 % after, and once at the end.
  const std::string part(std::size_t{64} * 1024, 'x');
  // 160 parts of 65,536 bytes make 10,485,760 bytes.
  const uint64_t total = 160 * part.size();
  rig.sink().answered(200, total);
  // true asks the fetcher to go on sending.
  for (int i = 0; i < 160; ++i) ASSERT_TRUE(rig.sink().received(part));
  // All bytes are in the file before finished is called, so parts are written as they arrive and
  // not gathered in memory until the end.
  EXPECT_EQ(rig.files.stored("/home/u/Downloads/big.iso")->size(), total);
  rig.sink().finished();

  // At most 45 events for 160 parts, so the page is not told of each one. The lower bound also
  // makes front and back valid.
  ASSERT_GE(rig.events.size(), 30U);
  EXPECT_LE(rig.events.size(), 45U);
  EXPECT_EQ(rig.events.front(), (json{{"id", "d1"}, {"received", 0}, {"total", total}}));
  uint64_t last = 0;
  // Leaves out the first event, which reports 0, and the closing one, which has another form.
  // Between them the count must rise strictly.
  for (std::size_t i = 1; i + 1 < rig.events.size(); ++i) {
    const auto received = rig.events[i]["received"].get<uint64_t>();
    EXPECT_GT(received, last);
    last = received;
  }
  EXPECT_EQ(rig.events.back(),
            (json{{"id", "d1"}, {"done", true}, {"file", shown_in_downloads("big.iso")}, {"received", total}}));
  // Removal is for failed downloads; a finished file stays.
  EXPECT_TRUE(rig.files.removed.empty());
}

TEST(FileDownloads, NeverOverAnotherFileAndNeverTwiceAtOnce) {
  Rig rig;
  rig.files.contents.emplace("/home/u/Downloads/r.pdf", std::string("the user's own"));
  // The name is first cut to "r.pdf", which is taken, so the copy gets number 1.
  EXPECT_EQ(rig.start("a", "/api/files/download?path=r.pdf", "../../r.pdf").value(), "/home/u/Downloads/r (1).pdf");
  // The id "a" is what clashes; the refusal comes before a second request is made.
  EXPECT_EQ(rig.start("a", "/api/files/download?path=r.pdf", "r.pdf").error(), "that download is already under way");
  EXPECT_EQ(rig.fetcher.asked.size(), 1U);
  // Without an announced length there is nothing to compare with, so the three bytes that came
  // count as the whole file.
  rig.sink().answered(200, std::nullopt);
  rig.sink().received("new");
  rig.sink().finished();
  EXPECT_EQ(*rig.files.stored("/home/u/Downloads/r.pdf"), "the user's own");
  EXPECT_EQ(*rig.files.stored("/home/u/Downloads/r (1).pdf"), "new");
  // Once ended, the same name may run again.
  EXPECT_TRUE(rig.start("a", "/api/files/download?path=r.pdf", "r.pdf").ok());
}

TEST(FileDownloads, WhatFailsLeavesNoFileAndSaysWhy) {
  struct Case {
    const char* what;
    // Gets the whole rig, since one case changes the fake files between two sink calls.
    std::function<void(Rig&)> play;
    // The last event in full, so an unexpected additional field fails the case.
    json told;
  } cases[] = {
      {"a refusal with its answer",
       [](Rig& rig) {
         rig.sink().answered(404, 22);
         // With a status like 404 the bytes are an explanation and go into the event's body, not
         // into a file.
         rig.sink().received(R"({"detail":"no such file"})");
         rig.sink().finished();
       },
       {{"id", "d"}, {"status", 404}, {"body", R"({"detail":"no such file"})"}}},
      {"a redirect is not followed",
       [](Rig& rig) {
         // Reported like any other refusal, with its status and an empty body; no second request
         // is made for it.
         rig.sink().answered(302, 0);
         rig.sink().finished();
       },
       {{"id", "d"}, {"status", 302}, {"body", ""}}},
      {"nothing answers",
       [](Rig& rig) { rig.sink().failed("Could not connect: Connection refused"); },
       {{"id", "d"}, {"unreachable", true}}},
      {"the connection breaks half way",
       [](Rig& rig) {
         rig.sink().answered(200, 10);
         rig.sink().received("12345");
         // The event says unreachable and leaves out the connection's own text. The 5 bytes
         // already written are removed with the file.
         rig.sink().failed("Connection reset by peer");
       },
       {{"id", "d"}, {"unreachable", true}}},
      {"the answer ends early",
       [](Rig& rig) {
         rig.sink().answered(200, 10);
         rig.sink().received("12345");
         // The connection ended in good order, so comparing the 5 bytes received with the 10
         // announced is what reveals the loss.
         rig.sink().finished();
       },
       {{"id", "d"}, {"error", "the file was cut off: 5 of 10 bytes came"}}},
      {"the disk is full",
       [](Rig& rig) {
         rig.sink().answered(200, 10);
         // Set after the file was created, so creating works and the first part fails.
         rig.files.append_failure = "No space left on device (os error 28)";
         // false tells the fetcher to stop sending.
         EXPECT_FALSE(rig.sink().received("12345"));
       },
       {{"id", "d"},
        {"error", "could not write " + shown_in_downloads("x.bin") + ": No space left on device (os error 28)"}}},
  };
  for (const auto& c : cases) {
    // A new rig for each case, because failures set on the fake files would carry over.
    Rig rig;
    ASSERT_TRUE(rig.start("d", "/api/files/download?path=x", "x.bin").ok()) << c.what;
    c.play(rig);
    ASSERT_FALSE(rig.events.empty()) << c.what;
    EXPECT_EQ(rig.events.back(), c.told) << c.what;
    EXPECT_FALSE(rig.files.stored("/home/u/Downloads/x.bin").has_value()) << c.what;
    // Whatever comes after the end is not told again.
    const auto told = rig.events.size();
    // No start came in between, so this is still the sink of the download that just ended.
    rig.sink().finished();
    rig.sink().failed("late");
    EXPECT_EQ(rig.events.size(), told) << c.what;
    EXPECT_TRUE(rig.start("d", "/api/files/download?path=x", "x.bin").ok()) << c.what;
  }
}

TEST(FileDownloads, RefusedBeforeAnythingIsAskedOrWritten) {
  Rig rig;
  EXPECT_FALSE(rig.start("d", "http://192.168.1.9:8765/api/files/download", "x").ok());
  // An empty id is refused, and so is one of 65 characters below.
  EXPECT_FALSE(rig.start("", "/api/files/download?path=x", "x").ok());
  EXPECT_FALSE(rig.start(std::string(65, 'i'), "/api/files/download?path=x", "x").ok());
  // A line break in the target would end its header and begin another one.
  EXPECT_FALSE(rig.start("d", "/api/files/download?path=x", "x", "ALEX\r\nHost: evil").ok());
  rig.folder = fail("No such file or directory (os error 2)");
  EXPECT_EQ(rig.start("d", "/api/files/download?path=x", "x").error(), "No such file or directory (os error 2)");
  // Put back so that the next failure comes from creating the file and not from the folder.
  rig.folder = std::filesystem::path("/home/u/Downloads");
  // The file is created inside start and before the request, so a failure is the result of start
  // and the fetcher is not asked.
  rig.files.write_failure = "Permission denied (os error 13)";
  EXPECT_EQ(rig.start("d", "/api/files/download?path=x", "x").error(),
            "could not create " + shown_in_downloads("x") + ": Permission denied (os error 13)");
  // None of the six refused starts reached the network or told the page anything.
  EXPECT_TRUE(rig.fetcher.asked.empty());
  EXPECT_TRUE(rig.events.empty());
}

TEST(FileDownloads, TheCommandTakesTheTokenFromItsFile) {
  FakeShell shell;
  FakeFetcher fetcher;
  std::vector<json> events;
  FileDownloads downloads{shell.files, fetcher, [] { return Result<std::filesystem::path>("/home/u/Downloads"); },
                          [&](const json& e) { events.push_back(e); }};
  // A local copy whose downloads are still null, which is the first case; they are set further
  // down.
  ShellServices services = shell.services();
  const json order = {{"id", "d"}, {"path", "/api/files/download?path=x"}, {"name", "x.txt"}, {"target", nullptr}};

  // A backend that does not fetch files answers null: the page then fetches the bytes itself.
  const auto left_to_page = dispatch("download_file", order, services);
  EXPECT_TRUE(left_to_page.ok);
  EXPECT_TRUE(left_to_page.value.is_null());
  services.downloads = &downloads;
  // Fails on the missing token before a request is made; the same order succeeds once the file is
  // there.
  EXPECT_EQ(dispatch("download_file", order, services).error.rfind("token not found at ", 0), 0U);
  shell.files.contents.emplace("/home/u/zul/secrets/token.bin", std::string("abc\n"));
  const auto started = dispatch("download_file", order, services);
  ASSERT_TRUE(started.ok) << started.error;
  // The reply names the file at once, while progress and the end are told through events.
  EXPECT_EQ(started.value, (json{{"file", shown_in_downloads("x.txt")}}));
  ASSERT_EQ(fetcher.asked.size(), 1U);
  // A null target sends no second header, leaving just the authorization.
  EXPECT_EQ(fetcher.asked[0].headers.size(), 1U);
  EXPECT_EQ(fetcher.asked[0].headers[0].value, "Bearer abc");
  EXPECT_EQ(dispatch("download_file", {{"id", "e"}, {"path", 5}, {"name", "x"}}, services).error,
            "command download_file: argument path must be a string");
}

}  // namespace
}  // namespace zul
