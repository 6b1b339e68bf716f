#pragma once

#include <string>

#include "core/platform.h"

namespace zul::linux_backend {

// Starts the desktop's settings panel that matches `page` (GNOME's control center, else
// PulseAudio's mixer for the sound pages); answers the command line that was started.
Result<std::string> open_settings_page(const SettingsPage& page);

}  // namespace zul::linux_backend
