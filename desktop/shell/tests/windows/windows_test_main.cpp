// The Windows backend's tests. Run with "--second-start {mutex name}", the program is a second
// copy of the panel's start-up instead: it exits 0 at once when that lock is held, else it goes on
// to open the window system, which fails here (status 1).

#include <gtest/gtest.h>

#include <string>

#include "core/embedded_files.h"
#include "core/startup.h"
#include "platform/windows/windows_system.h"
#include "platform/windows/windows_text.h"
#include "windows_test_support.h"

namespace zul {

// The page these tests embed: nothing but its content policy.
const std::string_view PAGE_CONTENT_POLICY = "default-src 'self'";
// Every lookup answers null, since this program embeds no page files.
const EmbeddedFile* find_embedded_file(std::string_view) { return nullptr; }

namespace windows_backend::testing {
namespace {

// Reports a control plane that already answers, and `start_detached` drops its arguments, so
// nothing is ever launched through it.
class NoControlPlane final : public ControlPlaneLauncher {
 public:
  bool control_plane_answers() override { return true; }
  [[nodiscard]] StartScriptKind script_kind() const override { return StartScriptKind::powershell; }
  [[nodiscard]] bool is_regular_file(const std::filesystem::path&) const override { return false; }
  void start_detached(const std::vector<std::string>&) override {}
};

// Start-up up to the window system, which this copy never gets.
class NoWindowSystem final : public ShellApplication, public Desktop {
 public:
  Status open() override { return fail("no window system in this copy"); }
  Files& files() override { return files_; }
  // One object plays both the application and its desktop, so it hands out itself.
  Desktop& desktop() override { return *this; }
  std::unique_ptr<ControlPlaneLauncher> control_plane_launcher() override { return std::make_unique<NoControlPlane>(); }
  int run_event_loop() override { return 0; }
  void report_fatal(const std::string&) override {}
  [[nodiscard]] std::optional<std::string> failure() const override { return std::nullopt; }
  void close() override {}
  void show_window() override {}
  Status create_window() override { return fail("unused"); }
  // There is no panel to refer to, and a reference cannot be null, so a call ends the process.
  Panel& panel() override { std::abort(); }
  Status register_toggle_hotkey() override { return fail("unused"); }
  [[nodiscard]] std::optional<std::string> environment(const char*) const override { return std::nullopt; }
  [[nodiscard]] std::filesystem::path project_root() const override { return {}; }
  Result<std::string> open_settings(const SettingsPage&) override { return fail("unused"); }
  void quit() override {}

 private:
  WindowsFiles files_;
};

// `name` is declared before `lock` and so destroyed after it: the pointer given to the lock stays
// valid for the lock's whole life.
int second_start(const std::string& mutex_name) {
  const std::wstring name = wide(mutex_name);
  MutexSingleInstance lock(name.c_str());
  NoWindowSystem app;
  return run_shell(lock, app);
}

}  // namespace

// The process id keeps test programs running side by side apart: process 4120 asking for "files"
// gets `zul-win-4120-files`. A second call with the same name in one process empties the same
// folder again.
std::filesystem::path fresh_folder(const std::string& name) {
  auto folder =
      std::filesystem::temp_directory_path() / ("zul-win-" + std::to_string(GetCurrentProcessId()) + "-" + name);
  // Windows reuses process ids, so an earlier run may have left this folder behind. A missing
  // folder is no error here.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

int run_this_program(const std::vector<std::string>& arguments) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<std::string> argv = {narrow(self)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Not const, because CreateProcessW may write into the command line buffer it is given.
  std::wstring line = command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == FALSE) {
    // Differs from the -1 of a timeout, so a caller can tell that the program never started.
    return -2;
  }
  CloseHandle(process.hThread);
  // Stays in place when the wait below times out; 0xFFFFFFFF becomes -1 in the cast to int.
  DWORD status = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace windows_backend::testing
}  // namespace zul

int main(int argc, char** argv) {
  // Checked before GoogleTest starts, so the second copy runs no tests. The count of 3 is the
  // program's path plus the two arguments passed to `run_this_program`.
  if (argc == 3 && std::string(argv[1]) == "--second-start") {
    return zul::windows_backend::testing::second_start(argv[2]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
