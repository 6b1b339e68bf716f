#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/platform.h"

namespace zul::linux_backend {

// "No such file or directory (os error 2)": the form every OS error takes in command answers.
std::string os_error_text(int code);

// Reads and writes files, answering OS errors in the shell's text form.
class PosixFiles final : public Files {
 public:
  Result<std::string> read(const std::filesystem::path& path) override;
};

std::optional<std::string> environment_text(const char* name);
std::optional<std::filesystem::path> executable_path();
std::filesystem::path project_root();

// Probes 127.0.0.1:8765 and, when nothing answers, starts the start script; never waits.
void ensure_control_plane();

}  // namespace zul::linux_backend
