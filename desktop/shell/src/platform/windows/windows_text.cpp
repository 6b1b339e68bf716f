/*
 * Converts text between UTF-8 and UTF-16 and words Win32 error codes as UTF-8. Each conversion
 * calls the system twice, first to measure and then to fill a string of that size. System messages
 * arrive as UTF-16 and go through narrow before the core formats them.
 */
#include "platform/windows/windows_text.h"

#include <windows.h>

#include "core/result.h"

namespace zul::windows_backend {

std::wstring wide(std::string_view utf8) {
  // The API rejects a zero length, so empty text never reaches it.
  if (utf8.empty()) return {};
  // An explicit length means no terminator is counted: "é" is 2 bytes in and 1 unit out.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
  return text;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(), length, nullptr, nullptr);
  return text;
}

std::string os_error_text(unsigned long code) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);  // the buffer's address goes in place of the buffer
  const std::wstring text = length > 0 && message != nullptr ? std::wstring(message, length) : std::wstring();
  if (message != nullptr) LocalFree(message);
  return zul::os_error_text(narrow(text), static_cast<long long>(code));
}

// Call it straight after the failure, before another call replaces the code.
std::string last_error_text() { return os_error_text(GetLastError()); }

}  // namespace zul::windows_backend
