#pragma once

#include <cstddef>
#include <string_view>

namespace zul {

// One file of the built page, compiled into the executable.
struct EmbeddedFile {
  std::string_view path;  // relative to the page root, e.g. "index.html"
  std::string_view content_type;
  const unsigned char* data;
  std::size_t size;
};

// Looks up a page file by its path relative to the page root; nullptr when absent.
const EmbeddedFile* find_embedded_file(std::string_view path);

// The page's content policy, sent with every page file.
extern const std::string_view PAGE_CONTENT_POLICY;

}  // namespace zul
