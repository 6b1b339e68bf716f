#pragma once

#include <string>
#include <string_view>

#include "core/platform.h"

namespace zul::windows_backend {

// The secondary entropy the control plane protects the token with: a setting of the build
// that must match the control plane's, byte for byte.
std::string_view token_entropy();

inline constexpr const char* UNDECRYPTABLE_TOKEN = "could not decrypt the ZUL token for this Windows user";

// The token file is a DPAPI blob for the signed-in user, with the entropy above. Only this
// user (on this machine) can unprotect it, so the blob itself binds the token to the user.
class DpapiTokenVault final : public TokenVault {
 public:
  [[nodiscard]] std::string file_name() const override { return "local_api_token.dpapi"; }
  [[nodiscard]] bool binds_token_to_user() const override { return true; }
  // Never shows a dialog; any failure is the one text above, without the Windows code.
  Result<std::string> unprotect(std::string bytes) override;
};

// Protects `plain` the way the control plane writes the token file (current user, the entropy
// above, no description, no dialog).
Result<std::string> protect_for_user(std::string_view plain, std::string_view entropy);

// Undoes protect_for_user with `entropy`.
Result<std::string> unprotect_for_user(std::string_view blob, std::string_view entropy);

}  // namespace zul::windows_backend
