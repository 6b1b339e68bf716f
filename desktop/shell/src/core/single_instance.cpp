#include "core/single_instance.h"

#include <algorithm>
#include <array>

namespace zul {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<std::string_view, 5> THIS_MACHINE = {"", "unix", "localhost", "127.0.0.1", "::1"};

}  // namespace

std::string canonical_x_display(std::string_view display) {
  // The last colon is the one before the number, since a host such as "[::1]" has colons of its
  // own.
  const auto colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));  // the screen does not matter
  if (number.empty() || !std::all_of(number.begin(), number.end(), is_digit)) return std::string(display);
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  // "tcp/localhost:01.0" arrives here as host "tcp/localhost" and number "1", loses its prefix and
  // ends as "local:1".
  for (const std::string_view prefix : {"unix/", "tcp/", "inet/", "inet6/"}) {
    if (host.substr(0, prefix.size()) == prefix) host.remove_prefix(prefix.size());
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const bool local = std::find(THIS_MACHINE.begin(), THIS_MACHINE.end(), host) != THIS_MACHINE.end();
  return (local ? std::string("local") : std::string(host)) + ":" + std::string(number);
}

std::string session_display_key(std::string_view x_display, std::string_view wayland_display,
                                std::string_view runtime_folder) {
  if (wayland_display.empty()) return canonical_x_display(x_display);
  // The socket the name leads to, found the way Wayland clients find it: two sessions may both
  // be "wayland-1", each in a runtime folder of its own.
  if (wayland_display.front() == '/' || runtime_folder.empty()) return "wayland:" + std::string(wayland_display);
  std::string folder(runtime_folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return "wayland:" + folder + "/" + std::string(wayland_display);
}

namespace {

std::string instance_file_name(std::string_view user, std::string_view display, std::string_view extension) {
  std::string name = "zul-desktop-panel-" + std::string(user) + "-" + std::string(display) + std::string(extension);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return name;
}

}  // namespace

std::string instance_lock_name(std::string_view user, std::string_view display) {
  return instance_file_name(user, display, ".lock");
}

std::string instance_channel_name(std::string_view user, std::string_view display) {
  return instance_file_name(user, display, ".sock");
}

}  // namespace zul
