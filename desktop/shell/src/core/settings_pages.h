#pragma once

#include <array>
#include <string_view>

#include "core/platform.h"

namespace zul {

inline constexpr std::array<SettingsPage, 4> SETTINGS_PAGES = {{
    {"sound", "ms-settings:sound"},
    {"camera", "ms-settings:privacy-webcam"},
    {"microphone", "ms-settings:privacy-microphone"},
    {"sound-devices", "ms-settings:sound-devices"},
}};

// Opens the named page (exact, case-sensitive); answers what the desktop opened.
Result<std::string> open_settings(Desktop& desktop, std::string_view page);

}  // namespace zul
