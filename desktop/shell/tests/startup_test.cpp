#include "core/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "core/utf8.h"
#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeShell;
using testing::monitor;

// Stands in for the system side of ensure_control_plane: the test sets whether something answers
// and which files exist, and reads back the commands that would have been started.
class FakeLauncher final : public ControlPlaneLauncher {
 public:
  explicit FakeLauncher(StartScriptKind kind = StartScriptKind::posix_shell) : kind_(kind) {}
  bool answers = false;
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> started;
  // Kept by the test too: the launcher goes away with the probe's thread.
  std::shared_ptr<std::promise<void>> probed = std::make_shared<std::promise<void>>();

  bool control_plane_answers() override {
    // A promise can be set only once, so one launcher serves one probe; a second would throw.
    probed->set_value();
    return answers;
  }
  [[nodiscard]] StartScriptKind script_kind() const override { return kind_; }
  [[nodiscard]] bool is_regular_file(const std::filesystem::path& path) const override {
    // The generic form uses forward slashes on each platform, so the lists in the tests can be
    // written one way.
    return std::find(files.begin(), files.end(), path.generic_string()) != files.end();
  }
  void start_detached(const std::vector<std::string>& command) override { started.push_back(command); }

 private:
  StartScriptKind kind_;
};

TEST(EnsureControlPlane, StartsTheScriptOnlyWhenNothingAnswersAndItExists) {
  FakeLauncher nothing_answers;
  nothing_answers.files = {"/r/.tools/start-zul.sh"};
  ensure_control_plane(nothing_answers, "/r");
  // Built with the path operator so that the separators match those of the platform the test runs
  // on.
  const std::string script = path_text(std::filesystem::path("/r") / ".tools" / "start-zul.sh");
  EXPECT_EQ(nothing_answers.started, (std::vector<std::vector<std::string>>{{"/bin/sh", script}}));

  FakeLauncher running;
  running.answers = true;
  running.files = {"/r/.tools/start-zul.sh"};
  ensure_control_plane(running, "/r");
  EXPECT_TRUE(running.started.empty());

  // Nothing answers here either, but with no script on disk there is nothing to start, and that is
  // not an error.
  FakeLauncher no_script;
  ensure_control_plane(no_script, "/r");
  EXPECT_TRUE(no_script.started.empty());
}

TEST(EnsureControlPlane, PowerShellRunsTheScriptWithItsFixedArgumentList) {
  FakeLauncher windows(StartScriptKind::powershell);
  windows.files = {"/r/.tools/start-zul.ps1"};
  ensure_control_plane(windows, "/r");
  const std::string script = path_text(std::filesystem::path("/r") / ".tools" / "start-zul.ps1");
  // The whole list is compared because order matters to PowerShell: what follows the script after
  // -File goes to the script, so -NoPanel has to come last.
  const std::vector<std::string> expected = {"powershell.exe", "-NoProfile",   "-ExecutionPolicy",
                                             "Bypass",         "-WindowStyle", "Hidden",
                                             "-File",          script,         "-NoPanel"};
  ASSERT_EQ(windows.started.size(), 1U);
  EXPECT_EQ(windows.started.front(), expected);
}

// The application's steps, in the order they ran, beside the panel's window calls.
class FakeApp final : public ShellApplication {
 public:
  explicit FakeApp(FakeShell& shell) : shell_(shell) {}
  std::vector<std::string> steps;
  std::optional<std::string> open_failure;
  std::optional<std::string> window_failure;
  std::optional<std::string> hotkey_failure;
  std::optional<std::string> loop_failure;  // the event loop ends because the panel failed
  std::vector<std::string> fatal;
  // Lets a test wait for the probe after the launcher has been given away. It stays invalid until
  // a launcher is made.
  std::future<void> probed;

  Status open() override {
    steps.emplace_back("open");
    return open_failure ? Status(fail(*open_failure)) : success();
  }
  Files& files() override { return shell_.files; }
  Desktop& desktop() override { return shell_.desktop; }
  std::unique_ptr<ControlPlaneLauncher> control_plane_launcher() override {
    steps.emplace_back("launcher");
    auto made = std::make_unique<FakeLauncher>();
    made->answers = true;
    probed = made->probed->get_future();
    return made;
  }
  int run_event_loop() override {
    steps.emplace_back("event loop");
    return loop_failure ? 7 : 0;
  }
  void report_fatal(const std::string& message) override {
    steps.emplace_back("message");
    fatal.push_back(message);
  }
  [[nodiscard]] std::optional<std::string> failure() const override { return loop_failure; }
  void close() override { steps.emplace_back("close"); }
  Status create_window() override {
    steps.emplace_back("create window");
    return window_failure ? Status(fail(*window_failure)) : success();
  }
  Panel& panel() override { return shell_.panel; }
  Status register_toggle_hotkey() override {
    steps.emplace_back("hotkey");
    return hotkey_failure ? Status(fail(*hotkey_failure)) : success();
  }
  void show_window() override { steps.emplace_back("show"); }
  void emit_toggle() override { steps.emplace_back("toggle event"); }
  void note(const std::string& line) override { notes.push_back(line); }
  std::vector<std::string> notes;

 private:
  FakeShell& shell_;
};

class FakeLock final : public SingleInstance {
 public:
  explicit FakeLock(Outcome outcome, std::vector<std::string>* steps = nullptr) : outcome_(outcome), steps_(steps) {}
  std::optional<std::string> send_failure;
  std::optional<std::string> listen_failure;
  int sent = 0;
  std::function<void()> on_toggle;  // set while the panel listens

  Outcome acquire() override { return outcome_; }
  void release() override {
    if (steps_ != nullptr) steps_->emplace_back("release");
  }
  Status send_toggle() override {
    ++sent;
    return send_failure ? Status(fail(*send_failure)) : success();
  }
  Status listen_for_toggles(const std::function<void()>& handler) override {
    if (steps_ != nullptr) steps_->emplace_back("listen");
    if (listen_failure) return fail(*listen_failure);
    on_toggle = handler;
    return success();
  }

 private:
  Outcome outcome_;
  std::vector<std::string>* steps_;
};

TEST(RunShell, LockThenProbeThenWindowSystemThenSetUpThenEventLoop) {
  // A lock that is unavailable does not stop the panel: only one held elsewhere does, so both
  // outcomes here must give the same start.
  for (const auto outcome : {SingleInstance::Outcome::acquired, SingleInstance::Outcome::unavailable}) {
    FakeShell shell;
    shell.window.primary = monitor(0, 0, 1920, 1040, 1.25);
    FakeApp app(shell);
    FakeLock lock(outcome);
    EXPECT_EQ(run_shell(lock, app), 0);
    EXPECT_EQ(app.steps,
              (std::vector<std::string>{"launcher", "open", "create window", "hotkey", "show", "event loop"}));
    // The handle is 18 * 1.25 = 22.5, rounded to 23, and stands at 1920 - 23 = 1897. At start it
    // is placed before the frame calls, the reverse of a later collapse, and nothing takes or
    // gives back focus.
    EXPECT_EQ(shell.window.calls, (std::vector<std::string>{"size 23x1040", "move 1897,0", "fixed", "no border",
                                                            "square", "exclude from capture"}));
    // The probe runs on a thread of its own: start-up does not wait for it.
    ASSERT_TRUE(app.probed.valid());
    // Ten seconds is only a limit for a stuck thread; the wait ends as soon as the probe has run.
    EXPECT_EQ(app.probed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(app.fatal.empty());
  }
}

TEST(RunShell, ASecondPanelLeavesWithStatusZeroBeforeAnythingIsCreated) {
  FakeShell shell;
  FakeApp app(shell);
  FakeLock held(SingleInstance::Outcome::held_elsewhere);
  EXPECT_EQ(run_shell(held, app), 0);
  // Not even a launcher was made, so the second panel does not probe the control plane either.
  EXPECT_TRUE(app.steps.empty());
  EXPECT_TRUE(shell.window.calls.empty());
}

TEST(StartRequest, NothingOrToggleAndAClearErrorForAnythingElse) {
  EXPECT_EQ(start_request({}).value(), StartRequest::panel);
  EXPECT_EQ(start_request({"--toggle"}).value(), StartRequest::toggle);
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"--togle"}, "unknown argument \"--togle\" (the only one is --toggle)"},
      {{"--toggle", "x"}, "unknown argument \"x\" (the only one is --toggle)"},
      {{"--toggle", "--toggle"}, "--toggle is given more than once"},
  };
  for (const auto& c : cases) {
    const auto read = start_request(c.arguments);
    ASSERT_FALSE(read.ok()) << c.error;
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(RunShell, AToggleReachesTheRunningPanelAndCreatesNothing) {
  FakeShell shell;
  FakeApp app(shell);
  FakeLock held(SingleInstance::Outcome::held_elsewhere);
  EXPECT_EQ(run_shell(held, app, StartRequest::toggle), 0);
  EXPECT_EQ(held.sent, 1);
  EXPECT_TRUE(app.steps.empty());
  EXPECT_TRUE(shell.window.calls.empty());

  FakeLock plain_start(SingleInstance::Outcome::held_elsewhere);
  EXPECT_EQ(run_shell(plain_start, app), 0);
  EXPECT_EQ(plain_start.sent, 0) << "a plain second start leaves the running panel alone";
}

TEST(RunShell, AToggleThatCannotReachTheRunningPanelEndsWithTheFatalMessage) {
  FakeShell shell;
  FakeApp app(shell);
  FakeLock held(SingleInstance::Outcome::held_elsewhere);
  held.send_failure = "Connection refused (os error 111)";
  EXPECT_EQ(run_shell(held, app, StartRequest::toggle), FATAL_STATUS);
  EXPECT_EQ(app.steps, std::vector<std::string>{"message"});
  EXPECT_EQ(app.fatal, std::vector<std::string>{"error while running ZUL desktop: Connection refused (os error 111)"});
}

TEST(RunShell, ThePanelListensForTogglesOnceSetUpAndPassesThemToThePage) {
  for (const auto request : {StartRequest::panel, StartRequest::toggle}) {  // a toggle with no panel starts one
    FakeShell shell;
    shell.window.primary = monitor(0, 0, 800, 600, 1.0);
    FakeApp app(shell);
    FakeLock lock(SingleInstance::Outcome::acquired, &app.steps);
    EXPECT_EQ(run_shell(lock, app, request), 0);
    EXPECT_EQ(lock.sent, 0);
    EXPECT_EQ(app.steps, (std::vector<std::string>{"launcher", "open", "create window", "hotkey", "show", "listen",
                                                   "event loop"}));
    ASSERT_TRUE(lock.on_toggle);
    lock.on_toggle();
    EXPECT_EQ(app.steps.back(), "toggle event");
    app.probed.wait();
  }
}

TEST(RunShell, APanelWhoseChannelCannotListenRunsAndSaysSo) {
  FakeShell shell;
  shell.window.primary = monitor(0, 0, 800, 600, 1.0);
  FakeApp app(shell);
  FakeLock lock(SingleInstance::Outcome::acquired, &app.steps);
  lock.listen_failure = "Permission denied (os error 13)";
  EXPECT_EQ(run_shell(lock, app), 0);
  EXPECT_EQ(app.steps.back(), "event loop");
  EXPECT_EQ(app.notes, std::vector<std::string>{"--toggle cannot reach this panel: Permission denied (os error 13)"});
  EXPECT_TRUE(app.fatal.empty());
  app.probed.wait();

  // Without the lock there is no channel of this panel's own to listen on.
  FakeShell unlocked_shell;
  unlocked_shell.window.primary = monitor(0, 0, 800, 600, 1.0);
  FakeApp unlocked(unlocked_shell);
  FakeLock unavailable(SingleInstance::Outcome::unavailable, &unlocked.steps);
  EXPECT_EQ(run_shell(unavailable, unlocked), 0);
  EXPECT_EQ(std::count(unlocked.steps.begin(), unlocked.steps.end(), "listen"), 0);
  unlocked.probed.wait();
}

TEST(RunShell, FailuresEndStartUpWithTheFatalMessage) {
  // Each case fails one step later than the one before, and its list is the normal sequence cut at
  // that step, followed by close, release and message. The launcher comes first in each, because
  // the probe starts before the window system is opened.
  struct Case {
    const char* what;
    std::optional<std::string> open, window, hotkey;
    bool monitor;
    std::vector<std::string> steps;
    std::string fatal;
  } cases[] = {
      {"no display",
       "cannot open the X display",
       {},
       {},
       true,
       {"launcher", "open", "close", "release", "message"},
       "error while running ZUL desktop: cannot open the X display"},
      {"no window",
       {},
       "cannot create the window",
       {},
       true,
       {"launcher", "open", "create window", "close", "release", "message"},
       "error while running ZUL desktop: cannot create the window"},
      {"no monitor",
       {},
       {},
       {},
       false,
       {"launcher", "open", "create window", "close", "release", "message"},
       "error while running ZUL desktop: no monitor"},
      // The window was never shown, and it is gone before the message: nothing live under it.
      {"hotkey taken",
       {},
       {},
       "Ctrl+Alt+Space is already taken by another program",
       true,
       {"launcher", "open", "create window", "hotkey", "close", "release", "message"},
       "error while running ZUL desktop: Ctrl+Alt+Space is already taken by another program"},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    // Left without a monitor, the window is created but cannot be placed, so start-up ends before
    // the hotkey is registered.
    if (c.monitor) shell.window.primary = monitor(0, 0, 800, 600, 1.0);
    shell.window.exclusion_supported = std::nullopt;  // no native handle: the capture status is dropped
    FakeApp app(shell);
    app.open_failure = c.open;
    app.window_failure = c.window;
    app.hotkey_failure = c.hotkey;
    FakeLock lock(SingleInstance::Outcome::acquired, &app.steps);
    EXPECT_EQ(run_shell(lock, app), FATAL_STATUS) << c.what;
    EXPECT_EQ(app.steps, c.steps) << c.what;
    // One message per failure, made of the fixed opening and the reason exactly as the failing
    // step gave it.
    EXPECT_EQ(app.fatal, std::vector<std::string>{c.fatal}) << c.what;
    app.probed.wait();  // the probe thread is done with the test's shell
  }
}

// The web view failing for good ends the running panel the way a failed start-up ends.
TEST(RunShell, APanelThatFailsWhileRunningEndsWithTheFatalMessageAndNoLock) {
  FakeShell shell;
  shell.window.primary = monitor(0, 0, 800, 600, 1.0);
  FakeApp app(shell);
  app.loop_failure = "the WebView2 browser view could not start: gone";
  FakeLock lock(SingleInstance::Outcome::acquired, &app.steps);
  EXPECT_EQ(run_shell(lock, app), FATAL_STATUS);
  EXPECT_EQ(app.steps, (std::vector<std::string>{"launcher", "open", "create window", "hotkey", "show", "listen",
                                                 "event loop", "close", "release", "message"}));
  EXPECT_EQ(app.fatal, std::vector<std::string>{
                           "error while running ZUL desktop: the WebView2 browser view could not start: gone"});
  app.probed.wait();
}

}  // namespace
}  // namespace zul
