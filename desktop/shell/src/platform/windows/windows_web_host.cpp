/*
 * Joins the header lines of a page file as UTF-16, with CRLF between them and none after the last.
 */
#include "platform/windows/windows_web_host.h"

#include "platform/windows/windows_text.h"

namespace zul::windows_backend {

std::wstring page_file_headers(const EmbeddedFile& file) {
  return L"Content-Type: " + wide(file.content_type) + L"\r\nContent-Security-Policy: " + wide(PAGE_CONTENT_POLICY) +
         L"\r\nX-Content-Type-Options: nosniff";
}

}  // namespace zul::windows_backend
