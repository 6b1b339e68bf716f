/*
 * Answers the token only after checking the place it is read from. The vault says whether the
 * token is bound to the user, and that decides whether ownership and access of folder and file are
 * checked as well. The bytes then go through read_small_file, the vault's unprotect and the UTF-8
 * test, and the first failure ends the chain with its text.
 */
#include "core/token.h"

#include "core/small_files.h"
#include "core/utf8.h"

namespace zul {
namespace {

// Words the OS errors of both the folder and the file, so the actual cause is the part after the
// path.
std::string not_found(const std::string& token_path, const std::string& os_error) {
  return "token not found at " + token_path + ": " + os_error + " (start ZUL first)";
}

// The folder must be a plain folder of the user's that no one else may change: whoever can
// change it can swap the token for one of their own.
std::optional<std::string> folder_refusal(Files& files, const std::filesystem::path& folder,
                                          const std::string& token_path) {
  auto facts = files.describe(folder);
  if (!facts.ok()) return not_found(token_path, facts.error());
  const std::string where = "the secrets folder at " + path_text(folder);
  if (facts.value().link) return where + " is a link; the token is only read from a plain folder";
  if (!facts.value().folder) return where + " is not a folder";
  if (!facts.value().owned_by_user || facts.value().others_may_write) {
    return where + " can be changed by other users; it must belong to you and be writable by you alone";
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path token_file(const TokenVault& vault, const std::filesystem::path& project_root) {
  return project_root / "secrets" / path_from_utf8(vault.file_name());
}

Result<std::string> local_token(Files& files, TokenVault& vault, const std::filesystem::path& project_root) {
  const auto path = token_file(vault, project_root);
  const std::string shown = path_text(path);
  const bool bound = vault.binds_token_to_user();
  // A bound token skips the folder test here and the owner and access tests in the check below;
  // the link, type and size tests apply either way.
  if (!bound) {
    if (auto refusal = folder_refusal(files, path.parent_path(), shown)) return fail(*refusal);
  }
  auto name = files.describe(path);
  // A failed describe is passed over on purpose: a missing file fails again at the open below,
  // which words the error through not_found.
  if (name.ok() && name.value().link) return fail("the token file at " + shown + " is a link; it must be a plain file");

  const auto check = [&shown, bound](const FileFacts& facts) -> std::optional<std::string> {
    if (auto refusal = small_file_refusal(facts, TOKEN_FILE_LIMIT))
      return "the token file at " + shown + " is " + *refusal;
    // A token that others can read or plant is no secret of this user's.
    if (!bound && (!facts.owned_by_user || facts.others_may_read || facts.others_may_write)) {
      return "the token file at " + shown +
             " may be read or owned by another user; it must belong to you and be readable by you alone";
    }
    return std::nullopt;
  };
  // The false is follow_link: the open is asked not to follow a link either, in case one appears
  // after the test above.
  auto bytes = read_small_file(files, path, check, TOKEN_FILE_LIMIT, false,
                               [&shown](const std::string& os_error) { return not_found(shown, os_error); });
  if (!bytes.ok()) return bytes;
  auto token = vault.unprotect(std::move(bytes.value()));
  if (!token.ok()) return token;
  // Tested after unprotect because the stored bytes need not be text themselves.
  if (auto error = utf8_error(token.value())) return fail(*error);
  return token;
}

}  // namespace zul
