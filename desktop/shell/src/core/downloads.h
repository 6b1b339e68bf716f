#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform.h"

namespace zul {

// The name a download is saved under: the suggested name without any folder part, with the
// characters no file system takes (controls, and what Windows forbids) replaced by "_";
// "download" when nothing usable is left.
std::string download_file_name(std::string_view suggested);

// A path in `downloads` for a file called `suggested` that nothing has yet: `download_file_name`,
// or "name (1).ext", "name (2).ext"… when that name is taken, so nothing is overwritten.
Result<std::filesystem::path> free_download_path(Files& files, const std::filesystem::path& downloads,
                                                 std::string_view suggested);

// Where a download of the page is saved: in `downloads` (the user's Downloads folder), under
// `download_file_name`, as "name (1).ext", "name (2).ext"… when that name is taken, so nothing
// is overwritten. Only a download the app's own page started is saved.
Result<std::filesystem::path> download_destination(Files& files, const std::filesystem::path& downloads,
                                                   std::string_view suggested, std::string_view page_url,
                                                   std::string_view app_origin);

// What a backend's web view does with a download it is offered: `downloads` is the user's
// Downloads folder as the system gave it (or why it could not), the rest as above.
Result<std::filesystem::path> save_download(Files& files, const Result<std::filesystem::path>& downloads,
                                            std::string_view suggested, std::string_view page_url,
                                            std::string_view app_origin);

}  // namespace zul
