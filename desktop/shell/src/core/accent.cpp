/*
 * Keeps the chosen accent as a bare id in one text file of the data folder. The same id list
 * guards saving and loading, so a changed file cannot bring in an unknown accent.
 */
#include "core/accent.h"

#include <algorithm>

#include "core/capture.h"

namespace zul {
namespace {

std::filesystem::path accent_file(const std::filesystem::path& data_folder) { return data_folder / "accent.txt"; }

bool is_accent(std::string_view id) { return std::find(ACCENT_IDS.begin(), ACCENT_IDS.end(), id) != ACCENT_IDS.end(); }

}  // namespace

Status save_accent(Files& files, const std::filesystem::path& data_folder, std::string_view accent) {
  if (!is_accent(accent)) return fail("unknown accent " + std::string(accent));
  return files.write(accent_file(data_folder), accent);
}

std::optional<std::string> load_accent(Files& files, const std::filesystem::path& data_folder) {
  auto stored = read_setting(files, accent_file(data_folder));
  // The file was trimmed before this test, so "navy" with a line break loads, while "Navy" gives
  // nullopt.
  if (!stored || !is_accent(*stored)) return std::nullopt;
  return stored;
}

}  // namespace zul
