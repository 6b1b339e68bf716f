/*
 * Sends command names with JSON arguments through dispatch and checks the reply's ok, value and
 * error. The table covers how arguments are decoded and that a refused call has no effect on
 * window or files. The next two tests run a series of commands on one shell, so a later answer
 * depends on what earlier commands stored, and the last one swaps in a desktop that throws.
 */
#include "core/commands.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace zul {
namespace {

using nlohmann::json;
using testing::FakeShell;
using testing::monitor;

struct DecodeCase {
  const char* name;
  // A null here is treated like an object without members, so set_mode answers that mode is
  // missing and not that the type is wrong.
  json args;
  // Compared in full, so the wording of each message is part of what is tested.
  const char* error;  // nullptr: accepted
};

TEST(Dispatch, DecodesArgumentsStrictly) {
  // A required argument must be there and have its type. An optional one may be absent or null,
  // but a wrong type is still refused: keepSize 0 is not taken for false. Unknown keys such as
  // "extra" are ignored, and command names are matched with their case.
  const DecodeCase cases[] = {
      {"set_mode", {{"mode", "expanded"}}, nullptr},
      {"set_mode", {{"mode", "wide"}, {"dark", nullptr}, {"keepSize", true}, {"extra", 1}}, nullptr},
      {"set_mode", {{"mode", 5}}, "command set_mode: argument mode must be a string"},
      {"set_mode", json::object(), "command set_mode: argument mode is missing"},
      {"set_mode", nullptr, "command set_mode: argument mode is missing"},
      {"set_mode", {{"mode", "wide"}, {"dark", "yes"}}, "command set_mode: argument dark must be a boolean or null"},
      {"set_mode",
       {{"mode", "wide"}, {"keepSize", 0}},
       "command set_mode: argument keepSize must be a boolean or null"},
      {"open_settings", {{"page", nullptr}}, "command open_settings: argument page must be a string"},
      {"save_accent", json::object(), "command save_accent: argument accent is missing"},
      {"save_accent", {{"accent", json::array({"teal"})}}, "command save_accent: argument accent must be a string"},
      {"set_screenshots_allowed", json::object(), "command set_screenshots_allowed: argument allowed is missing"},
      {"set_screenshots_allowed",
       {{"allowed", nullptr}},
       "command set_screenshots_allowed: argument allowed must be a boolean"},
      {"set_screenshots_allowed",
       {{"allowed", "true"}},
       "command set_screenshots_allowed: argument allowed must be a boolean"},
      {"set_capture_exclusion", nullptr, nullptr},
      {"set_capture_exclusion", {{"enabled", nullptr}}, nullptr},
      {"set_capture_exclusion",
       {{"enabled", "no"}},
       "command set_capture_exclusion: argument enabled must be a boolean or null"},
      {"load_accent", {{"ignored", 1}}, nullptr},
      {"set_handle", {{"colour", "#ef4444"}, {"label", "Open ZUL"}, {"pulse", true}, {"tooltip", nullptr}}, nullptr},
      {"set_handle", {{"label", "Open ZUL"}}, "command set_handle: argument colour is missing"},
      {"set_handle", {{"colour", "#ef4444"}}, "command set_handle: argument label is missing"},
      {"set_handle", {{"colour", "red"}, {"label", "x"}}, "command set_handle: colour must be #rrggbb, not \"red\""},
      {"set_handle",
       {{"colour", "#ef4444"}, {"label", "x"}, {"tooltip", 3}},
       "command set_handle: argument tooltip must be a string or null"},
      {"Set_Mode", {{"mode", "wide"}}, "command Set_Mode not found"},
      {"LOCAL_TOKEN", nullptr, "command LOCAL_TOKEN not found"},
      {"", nullptr, "command  not found"},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    // An accepted set_mode needs a monitor. The current one stays unset, so the primary one has to
    // serve.
    shell.window.primary = monitor(0, 0, 1920, 1080, 1.0);
    const auto reply = dispatch(c.name, c.args, shell.services());
    if (c.error == nullptr) {
      EXPECT_TRUE(reply.ok) << c.name << " " << c.args.dump() << ": " << reply.error;
    } else {
      EXPECT_FALSE(reply.ok) << c.name << " " << c.args.dump();
      EXPECT_EQ(reply.error, c.error);
      // Decoding has to finish before the handler starts; otherwise a call with one bad argument
      // could leave half its work done.
      EXPECT_TRUE(shell.window.calls.empty()) << "handler ran for " << c.name << " " << c.args.dump();
      EXPECT_TRUE(shell.files.contents.empty()) << "handler ran for " << c.name << " " << c.args.dump();
    }
  }
}

TEST(Dispatch, AnswersOfEachCommand) {
  FakeShell shell;
  shell.window.primary = monitor(0, 0, 1920, 1080, 1.0);
  // Captures the shell by reference, so each command sees the files and variables the ones before
  // it left behind.
  const auto run = [&](const char* name, const json& args) { return dispatch(name, args, shell.services()); };

  // A command with nothing to say is answered with JSON null.
  EXPECT_EQ(run("set_mode", {{"mode", "collapsed"}}).value, nullptr);
  EXPECT_EQ(run("load_accent", nullptr).value, nullptr);  // nothing saved yet
  EXPECT_EQ(run("save_accent", {{"accent", "teal"}}).value, nullptr);
  EXPECT_EQ(run("load_accent", nullptr).value, "teal");
  EXPECT_EQ(run("save_accent", {{"accent", "Teal"}}).error, "unknown accent Teal");
  EXPECT_EQ(run("open_settings", {{"page", "sound-devices"}}).value, "ms-settings:sound-devices");
  EXPECT_EQ(run("open_settings", {{"page", "Sound"}}).error, "no settings page called Sound");
  // No permission file exists yet, so the capture is excluded. The next command stores "1", and
  // the same command then answers "Allowed".
  EXPECT_EQ(run("set_capture_exclusion", {{"enabled", true}}).value, "Supported");
  EXPECT_EQ(run("set_screenshots_allowed", {{"allowed", true}}).value, "Allowed");
  EXPECT_EQ(run("set_capture_exclusion", nullptr).value, "Allowed");  // `enabled` has no effect

  // The path is the desktop's root, the secrets folder and the vault's file name.
  shell.files.contents.emplace("/home/u/zul/secrets/token.bin", std::string("abc\n"));
  // The line break at the end of the token file is part of the answer; this command does not trim
  // it.
  EXPECT_EQ(run("local_token", nullptr).value, "abc\n");

  const auto quit = run("quit_panel", nullptr);
  // The fake merely counts, so control returns here and the reply can be checked.
  EXPECT_TRUE(quit.ok);
  EXPECT_EQ(shell.desktop.quits, 1);
}

TEST(Dispatch, FailuresAreOnePlainText) {
  FakeShell shell;  // no monitor, no token, a disk that refuses writes
  // Makes every write of the fake fail while reads go on working.
  shell.files.write_failure = "Read-only file system (os error 30)";
  const auto run = [&](const char* name, const json& args) { return dispatch(name, args, shell.services()); };

  // No monitor was set and none failed, so both monitor queries succeed with an empty answer.
  EXPECT_EQ(run("set_mode", {{"mode", "collapsed"}}).error, "no monitor");
  EXPECT_EQ(run("save_accent", {{"accent", "navy"}}).error, "Read-only file system (os error 30)");
  EXPECT_EQ(run("set_screenshots_allowed", {{"allowed", false}}).error, "Read-only file system (os error 30)");
  // Storing comes first: when it fails, the window must keep its state. Both texts the fake
  // records for capture contain this word, so one search covers allowing and excluding.
  for (const auto& call : shell.window.calls) EXPECT_EQ(call.find("capture"), std::string::npos) << call;
  // rfind with position 0 tests the beginning alone, which leaves the path that follows open.
  EXPECT_EQ(run("local_token", nullptr).error.rfind("token not found at ", 0), 0U);
}

// A desktop whose every call throws, as a system library might.
class ThrowingDesktop final : public Desktop {
 public:
  // A standard exception with a text of its own, which dispatch adds after the command name.
  [[nodiscard]] std::optional<std::string> environment(const char*) const override {
    throw std::runtime_error("environment unreadable");
  }
  // A standard exception of another type, to show that the handling does not depend on
  // runtime_error.
  [[nodiscard]] std::filesystem::path project_root() const override { throw std::bad_alloc(); }
  // An int is no std::exception and has no what(), so it takes a catch-all to stop it, and the
  // reply ends after "failed".
  Result<std::string> open_settings(const SettingsPage&) override { throw 42; }
  void quit() override {}
};

TEST(Dispatch, NothingThrowsOutOfDispatch) {
  FakeShell shell;
  ThrowingDesktop desktop;
  // Panel, files and vault are the shell's own; the desktop alone is replaced. The last member is
  // the file downloads, absent here.
  const ShellServices services{shell.panel, shell.files, shell.vault, desktop, nullptr};
  EXPECT_EQ(dispatch("set_capture_exclusion", nullptr, services).error,
            "command set_capture_exclusion failed: environment unreadable");
  // The text after the colon is the standard library's what(), in the wording of libstdc++ and
  // libc++.
  EXPECT_EQ(dispatch("load_accent", nullptr, services).error, "command load_accent failed: std::bad_alloc");
  EXPECT_EQ(dispatch("open_settings", {{"page", "sound"}}, services).error, "command open_settings failed");
}

}  // namespace
}  // namespace zul
