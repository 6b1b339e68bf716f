/*
 * Encrypts and decrypts byte strings with DPAPI for the signed-in user. Both directions lend the
 * caller's memory to the system as blobs, then pass the system's output to take, which copies and
 * frees it. The vault's unprotect supplies the build's entropy and swaps the detailed error for
 * one fixed text.
 */
#include "platform/windows/windows_token.h"

#include <windows.h>

#include <dpapi.h>

#include "platform/windows/windows_text.h"

namespace zul::windows_backend {
namespace {

DATA_BLOB blob_of(std::string_view bytes) {
  // The API takes non-const pointers but does not write through the input blobs.
  return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Copies the output, then hands its buffer back to the system.
std::string take(DATA_BLOB& out) {
  // The explicit size keeps zero bytes, which encrypted data may contain.
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return bytes;
}

}  // namespace

std::string_view token_entropy() { return ZUL_TOKEN_ENTROPY; }

Result<std::string> DpapiTokenVault::unprotect(std::string bytes) {
  auto token = unprotect_for_user(bytes, token_entropy());
  if (!token.ok()) return fail(UNDECRYPTABLE_TOKEN);
  return token;
}

Result<std::string> protect_for_user(std::string_view plain, std::string_view entropy) {
  DATA_BLOB in = blob_of(plain);
  DATA_BLOB extra = blob_of(entropy);
  DATA_BLOB out{};
  if (CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out) == FALSE) {
    return fail(last_error_text());
  }
  return take(out);
}

Result<std::string> unprotect_for_user(std::string_view blob, std::string_view entropy) {
  DATA_BLOB in = blob_of(blob);
  DATA_BLOB extra = blob_of(entropy);
  DATA_BLOB out{};
  // The entropy must equal the one used to protect, or the call fails and the error text is
  // returned.
  if (CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out) == FALSE) {
    return fail(last_error_text());
  }
  return take(out);
}

}  // namespace zul::windows_backend
