/*
 * Looks the name up in SETTINGS_PAGES, so only entries of that table are handed to the desktop.
 */
#include "core/settings_pages.h"

#include <string>

namespace zul {

Result<std::string> open_settings(Desktop& desktop, std::string_view page) {
  for (const auto& known : SETTINGS_PAGES) {
    if (known.name == page) return desktop.open_settings(known);
  }
  return fail("no settings page called " + std::string(page));
}

}  // namespace zul
