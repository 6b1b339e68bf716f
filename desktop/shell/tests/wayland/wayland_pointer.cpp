// A mouse for the sway tests, which run with no input devices: a virtual pointer
// (wlr-virtual-pointer) driven by lines on standard input. Started as
// `wayland_pointer <output width> <output height>`, it prints "ready", then reads
//   move <x> <y>   the pointer to output pixel x, y
//   press | release   the left button
// and answers each line with "ok" once the compositor has taken it in, or "error <text>".
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Debian ships no header for this protocol: the two interfaces are declared here, requests in
// the protocol's order (libwayland sends a request by its index in this table).
const wl_interface* NO_TYPES[5] = {};
const wl_message POINTER_REQUESTS[] = {
    {"motion", "uff", NO_TYPES},   {"motion_absolute", "uuuuu", NO_TYPES},
    {"button", "uuu", NO_TYPES},   {"axis", "uuf", NO_TYPES},
    {"frame", "", NO_TYPES},       {"axis_source", "u", NO_TYPES},
    {"axis_stop", "uu", NO_TYPES}, {"axis_discrete", "uufi", NO_TYPES},
    {"destroy", "", NO_TYPES},
};
const wl_interface VIRTUAL_POINTER = {"zwlr_virtual_pointer_v1", 1, 9, POINTER_REQUESTS, 0, nullptr};
const wl_interface* CREATE_TYPES[2] = {&wl_seat_interface, &VIRTUAL_POINTER};
const wl_message MANAGER_REQUESTS[] = {
    {"create_virtual_pointer", "?on", CREATE_TYPES},
    {"destroy", "", NO_TYPES},
};
const wl_interface POINTER_MANAGER = {"zwlr_virtual_pointer_manager_v1", 1, 2, MANAGER_REQUESTS, 0, nullptr};

enum PointerRequest : uint32_t { MOTION_ABSOLUTE = 1, BUTTON = 2, FRAME = 4 };

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t /*version*/) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_seat") == 0 && globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, POINTER_MANAGER.name) == 0) {
    globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &POINTER_MANAGER, 1));
  }
}

void on_global_remove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener REGISTRY_LISTENER{on_global, on_global_remove};

uint32_t now_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wayland_pointer <output width> <output height>\n");
    return 2;
  }
  const auto width = static_cast<uint32_t>(std::stoul(argv[1]));
  const auto height = static_cast<uint32_t>(std::stoul(argv[2]));
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wayland_pointer: no Wayland display\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &REGISTRY_LISTENER, &globals);
  wl_display_roundtrip(display);
  if (globals.manager == nullptr) {
    std::fprintf(stderr, "wayland_pointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  wl_proxy* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &VIRTUAL_POINTER, globals.seat, nullptr);
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move") {
      uint32_t x = 0;
      uint32_t y = 0;
      if (!(words >> x >> y) || x >= width || y >= height) {
        std::printf("error a point on the output\n");
        std::fflush(stdout);
        continue;
      }
      wl_proxy_marshal(pointer, MOTION_ABSOLUTE, now_ms(), x, y, width, height);
    } else if (command == "press" || command == "release") {
      const uint32_t state = command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
      wl_proxy_marshal(pointer, BUTTON, now_ms(), static_cast<uint32_t>(BTN_LEFT), state);
    } else {
      std::printf("error unknown command %s\n", command.c_str());
      std::fflush(stdout);
      continue;
    }
    wl_proxy_marshal(pointer, FRAME);
    if (wl_display_roundtrip(display) < 0) {
      std::printf("error the compositor went away\n");
      std::fflush(stdout);
      return 1;
    }
    std::printf("ok\n");
    std::fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
