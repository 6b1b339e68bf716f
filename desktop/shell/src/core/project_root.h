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

// The variable that overrides the project root.
inline constexpr const char* PROJECT_ROOT_VARIABLE = "ZUL_PROJECT_ROOT";

// The project root as a backend finds it: `environment` reads a variable (its value when set
// and valid Unicode), the rest as above.
std::filesystem::path find_project_root(std::optional<std::string> (*environment)(const char* name),
                                        const std::optional<std::filesystem::path>& executable,
                                        const std::filesystem::path& fallback);

}  // namespace zul
