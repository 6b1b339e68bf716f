#pragma once

#include <filesystem>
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
  Result<std::string> read(const std::filesystem::path& path) override;
  Status write(const std::filesystem::path& path, std::string_view content) override;
};

// The Linux token file holds the token as UTF-8; it must be the user's own and private.
class PosixTokenVault final : public TokenVault {
 public:
  [[nodiscard]] std::string file_name() const override { return "local_api_token"; }
  Result<StoredToken> read(const std::filesystem::path& path) override;
  Result<std::string> unprotect(std::string bytes) override { return bytes; }
};

std::optional<std::string> environment_text(const char* name);
std::optional<std::filesystem::path> executable_path();
std::filesystem::path project_root();

// Starts `argv` (program looked up on PATH) without waiting; a reaper thread collects it.
// `own_session` detaches it from the panel's session so it outlives the panel.
Status spawn_detached(const std::vector<std::string>& argv, bool own_session);

// Probes 127.0.0.1:8765 and starts `.tools/start-zul.sh` with /bin/sh in its own session.
class PosixLauncher final : public ControlPlaneLauncher {
 public:
  bool control_plane_answers() override;
  [[nodiscard]] std::string start_script_name() const override { return "start-zul.sh"; }
  [[nodiscard]] bool is_regular_file(const std::filesystem::path& path) const override;
  void start_script(const std::filesystem::path& script) override;
};

// Takes the per-login single-instance lock; false when another panel holds it. A lock that
// cannot be taken for any other reason counts as taken, so the panel still starts.
bool take_single_instance_lock();

}  // namespace zul::linux_backend
