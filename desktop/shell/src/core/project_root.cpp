/*
 * Settles the project root by trying the override, then a walk up from the executable, then the
 * fallback.
 */
#include "core/project_root.h"

#include <system_error>

#include "core/utf8.h"

namespace zul {

std::filesystem::path resolve_project_root(const std::optional<std::string>& override_root,
                                           const std::optional<std::filesystem::path>& executable,
                                           const std::filesystem::path& fallback) {
  if (override_root) return path_from_utf8(*override_root);
  if (executable) {
    std::filesystem::path folder = executable->parent_path();
    while (!folder.empty()) {
      // With an error_code, a folder that cannot be examined does not throw; it counts as having
      // no such directory and the walk goes on upward.
      std::error_code error;
      // is_directory follows links; a file named control-plane does not count.
      if (std::filesystem::is_directory(folder / "control-plane", error)) return folder;
      const auto parent = folder.parent_path();
      // The parent of a root folder is that folder itself, so the walk would never end there
      // without this test.
      if (parent == folder) break;
      folder = parent;
    }
  }
  return fallback;
}

std::filesystem::path find_project_root(std::optional<std::string> (*environment)(const char* name),
                                        const std::optional<std::filesystem::path>& executable,
                                        const std::filesystem::path& fallback) {
  return resolve_project_root(environment(PROJECT_ROOT_VARIABLE), executable, fallback);
}

}  // namespace zul
