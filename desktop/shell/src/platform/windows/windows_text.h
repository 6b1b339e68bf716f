#pragma once

#include <string>
#include <string_view>

namespace zul::windows_backend {

// Win32 speaks UTF-16; the core speaks UTF-8. Invalid input is replaced, never refused.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for `code` without its trailing line break, then " (os error {code})":
// the form every OS error takes in command answers.
std::string os_error_text(unsigned long code);

// os_error_text of the calling thread's last error.
std::string last_error_text();

}  // namespace zul::windows_backend
