#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/startup.h"

namespace zul::linux_backend {

// "No such file or directory (os error 2)": the form every OS error takes in command answers.
std::string os_error_text(int code);

// Reads and writes files, answering OS errors in the shell's text form.
class PosixFiles final : public Files {
 public:
  Result<std::unique_ptr<OpenedFile>> open(const std::filesystem::path& path, bool follow_link) override;
  Result<FileFacts> describe(const std::filesystem::path& path) override;
  Result<bool> exists(const std::filesystem::path& path) override;
  Status write(const std::filesystem::path& path, std::string_view content) override;
  Result<std::unique_ptr<WrittenFile>> create_new(const std::filesystem::path& path) override;
  Status remove(const std::filesystem::path& path) override;
};

// The Linux token file holds the token as plain UTF-8: its owner and mode are its protection.
class PosixTokenVault final : public TokenVault {
 public:
  [[nodiscard]] std::string file_name() const override { return "local_api_token"; }
  Result<std::string> unprotect(std::string bytes) override { return bytes; }
};

std::optional<std::string> environment_text(const char* name);

// The user's Downloads folder (the desktop's own setting, else ~/Downloads), created when missing.
Result<std::filesystem::path> downloads_folder();
std::optional<std::filesystem::path> executable_path();
std::filesystem::path project_root();

// Keeps the environment the panel was started with, for every program it starts: the shell
// changes its own for WebKit's processes (linux_webview.h) and for a moment while the display
// opens (linux_display.h), and the control plane may be started meanwhile, from the probe's
// thread. Called first thing, before any thread.
void keep_start_environment();

// Starts `argv` (program looked up on PATH) with the kept environment, without waiting; a reaper
// thread collects it. `own_session` detaches it from the panel's session so it outlives the panel.
Status spawn_detached(const std::vector<std::string>& argv, bool own_session);

// Probes 127.0.0.1:8765 and starts `.tools/start-zul.sh` in its own session.
class PosixLauncher final : public ControlPlaneLauncher {
 public:
  bool control_plane_answers() override;
  [[nodiscard]] StartScriptKind script_kind() const override { return StartScriptKind::posix_shell; }
  [[nodiscard]] bool is_regular_file(const std::filesystem::path& path) const override;
  void start_detached(const std::vector<std::string>& command) override;
};

// A lock file per user and display, in a folder only the user can write; held by flock for
// the life of the process. Beside it, the holder listens on a Unix socket: a connection from the
// same user is a toggle.
class PosixSingleInstance final : public SingleInstance {
 public:
  PosixSingleInstance() = default;
  PosixSingleInstance(const PosixSingleInstance&) = delete;
  PosixSingleInstance& operator=(const PosixSingleInstance&) = delete;
  ~PosixSingleInstance() override;
  Outcome acquire() override;
  void release() override;
  Status send_toggle() override;
  Status listen_for_toggles(const std::function<void()>& on_toggle) override;

 private:
  static int on_connection(int fd, unsigned int condition, void* self);
  void open_channel();

  int fd_ = -1;
  std::string channel_path_;
  int channel_fd_ = -1;
  std::string channel_error_;
  unsigned int channel_source_ = 0;
  std::function<void()> on_toggle_;
};

}  // namespace zul::linux_backend
