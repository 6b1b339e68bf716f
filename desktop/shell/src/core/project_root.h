#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zul {

// The project root: the override when given (used unchanged, even empty); else the nearest
// ancestor of the executable's folder holding a `control-plane` directory; else `fallback`.
// The override is UTF-8 text.
std::filesystem::path resolve_project_root(const std::optional<std::string>& override_root,
                                           const std::optional<std::filesystem::path>& executable,
                                           const std::filesystem::path& fallback);

}  // namespace zul
