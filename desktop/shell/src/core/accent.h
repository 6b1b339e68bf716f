#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/panel_constants.h"
#include "core/platform.h"

namespace zul {

inline constexpr auto ACCENT_IDS = panel::ACCENT_IDS;

// Stores an accent id from ACCENT_IDS (exact, untrimmed).
Status save_accent(Files& files, const std::filesystem::path& data_folder, std::string_view accent);

// The stored accent id, or nullopt when none is stored or the file holds anything else.
std::optional<std::string> load_accent(Files& files, const std::filesystem::path& data_folder);

}  // namespace zul
