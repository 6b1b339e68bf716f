#pragma once

#include <filesystem>
#include <string>

#include "core/platform.h"

namespace zul {

// The CaptureStatus texts the page receives.
inline constexpr const char* CAPTURE_ALLOWED = "Allowed";
inline constexpr const char* CAPTURE_SUPPORTED = "Supported";
inline constexpr const char* CAPTURE_UNSUPPORTED = "Unsupported";
inline constexpr const char* CAPTURE_TEST_MODE = "Off (test mode)";

// Trims leading and trailing white space, as the shell's small files are read.
std::string trimmed(std::string_view text);

// Reads a small text file of the panel: UTF-8, trimmed; nullopt when missing, unreadable, not
// UTF-8, not a small regular file, or writable by anyone but the user.
std::optional<std::string> read_setting(Files& files, const std::filesystem::path& path);

// Applies the stored screenshot permission to the window; answers the CaptureStatus text.
Result<std::string> apply_capture_exclusion(PanelWindow& window, Files& files, const Desktop& desktop);

// Stores the permission, then applies it.
Result<std::string> set_screenshots_allowed(PanelWindow& window, Files& files, const Desktop& desktop, bool allowed);

}  // namespace zul
