#pragma once

#include <filesystem>
#include <string>

#include "core/platform.h"

namespace zul {

// The token file under the project root, written by the control plane.
std::filesystem::path token_file(const std::filesystem::path& project_root);

// Reads the token as UTF-8, exactly as stored (no trimming).
Result<std::string> local_token(Files& files, const std::filesystem::path& project_root);

}  // namespace zul
