#include "core/startup.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeShell;
using testing::monitor;

class FakeLauncher final : public ControlPlaneLauncher {
 public:
  bool answers = false;
  std::vector<std::string> files;
  std::vector<std::string> started;

  bool control_plane_answers() override { return answers; }
  [[nodiscard]] std::string start_script_name() const override { return "start.sh"; }
  [[nodiscard]] bool is_regular_file(const std::filesystem::path& path) const override {
    return std::find(files.begin(), files.end(), path.generic_string()) != files.end();
  }
  void start_script(const std::filesystem::path& script) override { started.push_back(script.generic_string()); }
};

TEST(EnsureControlPlane, StartsTheScriptOnlyWhenNothingAnswersAndItExists) {
  FakeLauncher nothing_answers;
  nothing_answers.files = {"/r/.tools/start.sh"};
  ensure_control_plane(nothing_answers, "/r");
  EXPECT_EQ(nothing_answers.started, std::vector<std::string>{"/r/.tools/start.sh"});

  FakeLauncher running;
  running.answers = true;
  running.files = {"/r/.tools/start.sh"};
  ensure_control_plane(running, "/r");
  EXPECT_TRUE(running.started.empty());

  FakeLauncher no_script;
  ensure_control_plane(no_script, "/r");
  EXPECT_TRUE(no_script.started.empty());
}

class FakeHost final : public PanelHost {
 public:
  explicit FakeHost(testing::FakeWindow& window) : window_(window) {}
  std::optional<std::string> window_failure;
  std::optional<std::string> hotkey_failure;

  Status create_window() override {
    window_.calls.emplace_back("create");
    return window_failure ? Status(fail(*window_failure)) : success();
  }
  PanelWindow& window() override { return window_; }
  Status register_toggle_hotkey() override {
    window_.calls.emplace_back("hotkey");
    return hotkey_failure ? Status(fail(*hotkey_failure)) : success();
  }

 private:
  testing::FakeWindow& window_;
};

TEST(PanelSetup, CollapsedPanelThenCaptureThenHotkey) {
  FakeShell shell;
  shell.window.primary = monitor(0, 0, 1920, 1040, 1.25);
  FakeHost host(shell.window);
  ASSERT_TRUE(panel_setup(host, shell.files, shell.desktop).ok());
  EXPECT_EQ(shell.window.calls, (std::vector<std::string>{"create", "size 23x1040", "move 1897,0", "fixed", "no border",
                                                          "square", "exclude from capture", "hotkey"}));
}

TEST(PanelSetup, FailuresAbortStartUpButACaptureFailureDoesNot) {
  FakeShell no_monitor;
  FakeHost unplaced(no_monitor.window);
  EXPECT_EQ(panel_setup(unplaced, no_monitor.files, no_monitor.desktop).error(), "no monitor");
  EXPECT_EQ(no_monitor.window.calls, std::vector<std::string>{"create"});

  FakeShell taken;
  taken.window.primary = monitor(0, 0, 800, 600, 1.0);
  taken.window.exclusion_supported = std::nullopt;  // no native handle: the status is dropped
  FakeHost busy(taken.window);
  busy.hotkey_failure = "Ctrl+Alt+Space is already taken by another program";
  EXPECT_EQ(fatal_message(panel_setup(busy, taken.files, taken.desktop).error()),
            "error while running ZUL desktop: Ctrl+Alt+Space is already taken by another program");

  FakeShell broken;
  FakeHost windowless(broken.window);
  windowless.window_failure = "cannot create the window";
  EXPECT_EQ(panel_setup(windowless, broken.files, broken.desktop).error(), "cannot create the window");
  EXPECT_EQ(broken.window.calls, std::vector<std::string>{"create"});
}

}  // namespace
}  // namespace zul
