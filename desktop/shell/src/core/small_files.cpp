/*
 * Reads a tiny file through one opened handle, whose own facts are checked before the read and
 * again, with the true size, after it.
 */
#include "core/small_files.h"

namespace zul {

std::optional<std::string> small_file_refusal(const FileFacts& facts, std::size_t limit) {
  if (!facts.regular) return "not a regular file";
  if (facts.size > limit) return "larger than " + std::to_string(limit) + " bytes";
  return std::nullopt;
}

Result<std::string> read_small_file(Files& files, const std::filesystem::path& path, const FileCheck& check,
                                    std::size_t limit, bool follow_link, const OsErrorText& os_error_text) {
  const auto os_failure = [&os_error_text](const std::string& text) {
    return fail(os_error_text ? os_error_text(text) : text);
  };
  auto opened = files.open(path, follow_link);
  if (!opened.ok()) return os_failure(opened.error());
  FileFacts facts = opened.value()->facts();
  if (auto refusal = check(facts)) return fail(*refusal);
  // One byte more than allowed tells a file that grew after it was described.
  auto bytes = opened.value()->read(limit + 1);
  if (!bytes.ok()) return os_failure(bytes.error());
  // The size described earlier may be out of date. With a limit of 4096, a file described as 100
  // bytes that has since grown past the limit gives 4097 bytes here, which small_file_refusal
  // turns down.
  facts.size = bytes.value().size();
  if (auto refusal = check(facts)) return fail(*refusal);
  return bytes;
}

}  // namespace zul
