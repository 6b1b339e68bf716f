#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zul {

// Checks that `bytes` is UTF-8; on failure returns the error text the page receives:
// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace zul
