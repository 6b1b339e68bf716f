#include "core/downloads.h"

#include <string>

#include "core/policy.h"
#include "core/utf8.h"

namespace zul {
namespace {

constexpr std::size_t NAME_LIMIT = 200;  // bytes, well below every file system's limit
constexpr int COPY_LIMIT = 9999;

bool forbidden(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
  return text.substr(0, end);
}

// A file name as stem and extension ("" when it has none); "name (1).ext" numbers the stem.
struct NameParts {
  std::string stem;
  std::string extension;
};

NameParts split_name(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot > 16) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
  const auto folder_end = suggested.find_last_of("/\\");
  if (folder_end != std::string_view::npos) suggested.remove_prefix(folder_end + 1);
  std::string name;
  for (const char c : suggested) name += forbidden(static_cast<unsigned char>(c)) ? '_' : c;
  if (utf8_error(name)) {
    for (char& c : name) {
      if ((static_cast<unsigned char>(c) & 0x80U) != 0) c = '_';
    }
  }
  // Windows drops trailing dots and spaces; a leading space only hides the name.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty()) return "download";

  const auto [stem, extension] = split_name(name);
  return std::string(cut(stem, NAME_LIMIT - extension.size())) + extension;
}

Result<std::filesystem::path> download_destination(Files& files, const std::filesystem::path& downloads,
                                                   std::string_view suggested, std::string_view page_url,
                                                   std::string_view app_origin) {
  if (!is_app_url(page_url, app_origin)) return fail("only the ZUL page may save files");
  return free_download_path(files, downloads, suggested);
}

Result<std::filesystem::path> free_download_path(Files& files, const std::filesystem::path& downloads,
                                                 std::string_view suggested) {
  const std::string name = download_file_name(suggested);
  const auto [stem, extension] = split_name(name);
  for (int copy = 0; copy <= COPY_LIMIT; ++copy) {
    std::string candidate = copy == 0 ? name : stem;
    if (copy > 0) candidate.append(" (").append(std::to_string(copy)).append(")").append(extension);
    const auto path = downloads / path_from_utf8(candidate);
    // Whatever the name is (a file, a folder, a link), it is taken; a name the system cannot
    // tell about (access denied, a broken drive) is not taken to be free.
    const auto taken = files.exists(path);
    if (!taken.ok()) return fail(taken.error());
    if (!taken.value()) return path;
  }
  return fail("the Downloads folder already holds " + std::to_string(COPY_LIMIT) + " copies of " + name);
}

Result<std::filesystem::path> save_download(Files& files, const Result<std::filesystem::path>& downloads,
                                            std::string_view suggested, std::string_view page_url,
                                            std::string_view app_origin) {
  if (!downloads.ok()) return fail(downloads.error());
  return download_destination(files, downloads.value(), suggested, page_url, app_origin);
}

}  // namespace zul
