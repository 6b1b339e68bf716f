#include "core/accent.h"

#include <algorithm>

#include "core/capture.h"

namespace zul {
namespace {

std::filesystem::path accent_file(const std::filesystem::path& project_root) {
  return panel_data_folder(project_root) / "accent.txt";
}

bool is_accent(std::string_view id) { return std::find(ACCENT_IDS.begin(), ACCENT_IDS.end(), id) != ACCENT_IDS.end(); }

}  // namespace

Status save_accent(Files& files, const std::filesystem::path& project_root, std::string_view accent) {
  if (!is_accent(accent)) return fail("unknown accent " + std::string(accent));
  return files.write(accent_file(project_root), accent);
}

std::optional<std::string> load_accent(Files& files, const std::filesystem::path& project_root) {
  auto stored = read_setting(files, accent_file(project_root));
  if (!stored || !is_accent(*stored)) return std::nullopt;
  return stored;
}

}  // namespace zul
