/*
 * Judges addresses by comparing text alone, and each decision here rests on the same origin test,
 * is_app_url.
 */
#include "core/policy.h"

namespace zul {

bool is_app_url(std::string_view url, std::string_view origin) {
  return url.size() > origin.size() && url.substr(0, origin.size()) == origin && url[origin.size()] == '/';
}

std::optional<std::string> app_file_path(std::string_view url, std::string_view app_origin) {
  if (!is_app_url(url, app_origin)) return std::nullopt;
  std::string_view path = url.substr(app_origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path.empty() ? "index.html" : path);
}

PageLoad decide_page_load(std::string_view url, std::string_view app_origin) {
  if (is_app_url(url, app_origin)) return PageLoad::show;
  constexpr std::string_view BLOB = "blob:";
  if (url.substr(0, BLOB.size()) == BLOB && is_app_url(url.substr(BLOB.size()), app_origin)) return PageLoad::download;
  return PageLoad::refuse;
}

bool grants_permission(uint32_t permissions, std::string_view page_url, std::string_view app_origin) {
  // Equality rather than a bit test: microphone and camera asked together give 1 | 2 = 3, which is
  // refused whole.
  return permissions == PERMISSION_MICROPHONE && is_app_url(page_url, app_origin);
}

}  // namespace zul
