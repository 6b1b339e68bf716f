/*
 * Prepares text that crosses between the system and the page. It tidies OS messages, checks UTF-8
 * and converts paths. For the check, utf8_error takes the width and the second byte's range from
 * lead_of, then holds later bytes to the common continuation range.
 */
#include "core/utf8.h"

#include "core/result.h"

#include <cstddef>
#include <cstdint>

namespace zul {

std::string os_error_text(std::string system_message, long long code) {
  while (!system_message.empty() &&
         (system_message.back() == '\n' || system_message.back() == '\r' || system_message.back() == ' ')) {
    system_message.pop_back();
  }
  if (system_message.empty()) system_message = "Unknown error";
  return system_message + " (os error " + std::to_string(code) + ")";
}
namespace {

// Allowed range of the second byte for each lead byte (the first continuation byte
// carries the checks against overlong forms, surrogates and values above U+10FFFF).
struct Lead {
  std::size_t width;
  uint8_t second_low;
  uint8_t second_high;
};

// Bytes 80 to BF only continue a sequence, C0 and C1 could only begin overlong forms, and F5
// upward would exceed U+10FFFF, so none of them is a lead.
std::optional<Lead> lead_of(uint8_t byte) {
  if (byte < 0x80) return Lead{1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return Lead{2, 0x80, 0xBF};
  // E0 followed by 80 to 9F would spell a value below U+0800, which fits in two bytes.
  if (byte == 0xE0) return Lead{3, 0xA0, 0xBF};
  if ((byte >= 0xE1 && byte <= 0xEC) || byte == 0xEE || byte == 0xEF) return Lead{3, 0x80, 0xBF};
  // ED A0 would begin the surrogates at U+D800, so the second byte stops at 9F.
  if (byte == 0xED) return Lead{3, 0x80, 0x9F};
  if (byte == 0xF0) return Lead{4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return Lead{4, 0x80, 0xBF};
  if (byte == 0xF4) return Lead{4, 0x80, 0x8F};
  return std::nullopt;
}

std::string invalid(std::size_t length, std::size_t index) {
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(index);
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = lead_of(static_cast<uint8_t>(bytes[i]));
    if (!lead) return invalid(1, i);
    for (std::size_t k = 1; k < lead->width; ++k) {
      if (i + k >= bytes.size()) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      const auto byte = static_cast<uint8_t>(bytes[i + k]);
      const uint8_t low = k == 1 ? lead->second_low : 0x80;
      const uint8_t high = k == 1 ? lead->second_high : 0xBF;
      // Here k is the number of bytes that were still good: E2 82 41 at index 0 fails at k = 2 and
      // reports 2 bytes from index 0, while E2 82 at the end of the text is reported as
      // incomplete.
      if (byte < low || byte > high) return invalid(k, i);
    }
    i += lead->width;
  }
  return std::nullopt;
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  // char8_t and char are distinct types, so the bytes are copied across one by one with their
  // values unchanged.
  return {text.begin(), text.end()};
}

std::filesystem::path path_from_utf8(std::string_view text) { return {std::u8string(text.begin(), text.end())}; }

}  // namespace zul
