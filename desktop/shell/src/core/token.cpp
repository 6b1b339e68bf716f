#include "core/token.h"

#include "core/utf8.h"

namespace zul {

std::filesystem::path token_file(const TokenVault& vault, const std::filesystem::path& project_root) {
  return project_root / "secrets" / vault.file_name();
}

Result<std::string> local_token(TokenVault& vault, const std::filesystem::path& project_root) {
  const auto path = token_file(vault, project_root);
  auto stored = vault.read(path);
  if (!stored.ok()) return fail("token not found at " + path.string() + ": " + stored.error() + " (start ZUL first)");
  // A token that others can read or plant is no secret of this user's: refuse it.
  if (!stored.value().private_to_user) {
    return fail("the token file at " + path.string() +
                " may be read or owned by another user; it must belong to you and be readable by you alone");
  }
  auto token = vault.unprotect(std::move(stored.value().bytes));
  if (!token.ok()) return token;
  if (auto error = utf8_error(token.value())) return fail(*error);
  return token;
}

}  // namespace zul
