#include "core/token.h"

#include "core/utf8.h"

namespace zul {

std::filesystem::path token_file(const std::filesystem::path& project_root) {
  return project_root / "secrets" / "local_api_token";
}

Result<std::string> local_token(Files& files, const std::filesystem::path& project_root) {
  const auto path = token_file(project_root);
  auto bytes = files.read(path);
  if (!bytes.ok()) return fail("token not found at " + path.string() + ": " + bytes.error() + " (start ZUL first)");
  if (auto error = utf8_error(bytes.value())) return fail(*error);
  return bytes.value();
}

}  // namespace zul
