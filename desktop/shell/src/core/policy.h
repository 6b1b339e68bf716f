#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/panel_constants.h"

namespace zul {

// What a page may ask of the browser view, as the backends ask the core.

// The origins the page is served from: the shell serves and answers its own origin alone.
inline constexpr std::string_view LINUX_APP_ORIGIN = panel::LINUX_APP_ORIGIN;
inline constexpr std::string_view WINDOWS_APP_ORIGIN = panel::WINDOWS_APP_ORIGIN;

// True when `url` is a page of `origin` (the origin, then a path).
bool is_app_url(std::string_view url, std::string_view origin);

// The embedded file an address of the app origin names ("index.html" for the bare origin),
// without query or fragment; nullopt for any other address.
std::optional<std::string> app_file_path(std::string_view url, std::string_view app_origin);

// What becomes of an address the view is asked to load: the app's own pages show; a blob the
// page made itself (a file it fetched for the user) is saved as a download, never shown as a
// page; every other address is refused.
enum class PageLoad { show, download, refuse };
PageLoad decide_page_load(std::string_view url, std::string_view app_origin);

// The page never opens windows of its own.
inline constexpr bool ALLOWS_NEW_WINDOWS = false;

// What a permission request asks for; a request may ask for several at once.
enum Permission : uint32_t {
  PERMISSION_MICROPHONE = 1U << 0U,
  PERMISSION_CAMERA = 1U << 1U,
  PERMISSION_SCREEN = 1U << 2U,
  PERMISSION_LOCATION = 1U << 3U,
  PERMISSION_NOTIFICATIONS = 1U << 4U,
  PERMISSION_OTHER = 1U << 5U,  // anything the list above does not name
};

// Voice input needs the microphone, so the app's own page may have it; nothing else is
// granted, to the app's page or any other.
bool grants_permission(uint32_t permissions, std::string_view page_url, std::string_view app_origin);

}  // namespace zul
