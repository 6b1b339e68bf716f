#pragma once

#include <filesystem>
#include <string>

#include "core/platform.h"

namespace zul {

// The token file under the project root, written by the control plane.
std::filesystem::path token_file(const TokenVault& vault, const std::filesystem::path& project_root);

// Reads, checks and unprotects the token; answers it exactly as stored (no trimming). The file
// must be a small regular file of the user's, readable by no one else, in a `secrets` folder
// that no one else can change, and not reached through a link.
Result<std::string> local_token(Files& files, TokenVault& vault, const std::filesystem::path& project_root);

}  // namespace zul
