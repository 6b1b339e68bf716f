#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zul {

// Checks that `bytes` is UTF-8; on failure returns the error text the page receives:
// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_error(std::string_view bytes);

// Paths cross the seam as UTF-8 text, whatever the system's own encoding of paths (UTF-16 on
// Windows): these convert without the narrow code page that path::string() would use there.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace zul
