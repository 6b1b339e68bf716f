#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/platform.h"

namespace zul {

// The shell's files are tiny; anything larger is not one of them.
inline constexpr std::size_t SETTING_FILE_LIMIT = 4096;
inline constexpr std::size_t TOKEN_FILE_LIMIT = 16384;

// Why a file must not be read, from its facts; nullopt when it may be read.
using FileCheck = std::function<std::optional<std::string>(const FileFacts& facts)>;

// What no small file may be: anything but a regular file (a pipe or a device would block or
// never end), or larger than `limit`.
std::optional<std::string> small_file_refusal(const FileFacts& facts, std::size_t limit);

// Turns the OS error's text of a failed open or read into the caller's error text.
using OsErrorText = std::function<std::string(const std::string& os_error)>;

// Opens the file without waiting, lets `check` refuse it before a byte is read, then reads it
// whole, never more than `limit` bytes.
Result<std::string> read_small_file(Files& files, const std::filesystem::path& path, const FileCheck& check,
                                    std::size_t limit, bool follow_link, const OsErrorText& os_error_text = {});

}  // namespace zul
