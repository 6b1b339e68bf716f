/*
 * Hides the window from screen capture unless the user allowed it, and reports the outcome as a
 * text. The choice is a "1" or "0" in the data folder: set_screenshots_allowed writes it, then
 * apply_capture_exclusion reads it back, so the file alone carries the setting between calls.
 * read_setting serves other small setting files too.
 */
#include "core/capture.h"

#include "core/small_files.h"
#include "core/utf8.h"

namespace zul {
namespace {

std::filesystem::path permission_file(const std::filesystem::path& data_folder) {
  return data_folder / "allow-screenshots.txt";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::optional<std::string> read_setting(Files& files, const std::filesystem::path& path) {
  // A setting that someone else could have written is not the user's choice.
  const auto check = [](const FileFacts& facts) -> std::optional<std::string> {
    if (auto refusal = small_file_refusal(facts, SETTING_FILE_LIMIT)) return refusal;
    if (!facts.owned_by_user || facts.others_may_write) return "writable by other users";
    return std::nullopt;
  };
  auto content = read_small_file(files, path, check, SETTING_FILE_LIMIT, true);
  if (!content.ok() || utf8_error(content.value())) return std::nullopt;
  return trimmed(content.value());
}

Result<std::string> apply_capture_exclusion(PanelWindow& window, Files& files, const Desktop& desktop) {
  // Returns before the window is touched, so its present capture state stays as it is, whatever
  // permission is stored.
  if (desktop.environment("ZUL_ALLOW_CAPTURE") == "1") return std::string(CAPTURE_TEST_MODE);
  // A missing or refused file gives nullopt, which does not equal "1", so the window is excluded
  // by default.
  const bool allowed = read_setting(files, permission_file(desktop.data_folder())) == "1";
  auto accepted = window.set_capture_excluded(!allowed);
  if (!accepted.ok()) return fail(accepted.error());
  if (allowed) return std::string(CAPTURE_ALLOWED);
  return std::string(accepted.value() ? CAPTURE_SUPPORTED : CAPTURE_UNSUPPORTED);
}

Result<std::string> set_screenshots_allowed(PanelWindow& window, Files& files, const Desktop& desktop, bool allowed) {
  // A failed write ends the call before the window changes, so the window does not follow a choice
  // that was not stored.
  if (auto written = files.write(permission_file(desktop.data_folder()), allowed ? "1" : "0"); !written.ok()) {
    return fail(written.error());
  }
  return apply_capture_exclusion(window, files, desktop);
}

}  // namespace zul
