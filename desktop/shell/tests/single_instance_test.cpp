#include "core/single_instance.h"

#include <gtest/gtest.h>

namespace zul {
namespace {

// The screen number, leading zeros and a protocol prefix are dropped, and the local host spellings
// become "local": "tcp/box:2.1" gives "box:2". Text without a display number, such as ":x" or a
// socket path, comes back unchanged.
TEST(CanonicalXDisplay, OneNamePerDisplayHoweverItIsSpelled) {
  struct Case {
    const char* display;
    const char* canonical;
  } cases[] = {
      {":1", "local:1"},
      {":1.0", "local:1"},
      {":1.2", "local:1"},
      {":01", "local:1"},
      {"unix:1", "local:1"},
      {"unix/:1", "local:1"},
      {"localhost:1.0", "local:1"},
      {"127.0.0.1:1", "local:1"},
      {"[::1]:1", "local:1"},
      {":0", "local:0"},
      {":10", "local:10"},
      {"tcp/box:2.1", "box:2"},
      {"box:2", "box:2"},
      {"", ""},
      {"wayland-0", "wayland-0"},
      {":x", ":x"},
      {"/tmp/.X11-unix/X0", "/tmp/.X11-unix/X0"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_x_display(c.display), c.canonical) << '"' << c.display << '"';
}

TEST(InstanceLockName, KeyedOnUserAndDisplayAndSafeAsAFileName) {
  EXPECT_EQ(instance_lock_name("1000", "local:1"), "zul-desktop-panel-1000-local:1.lock");
  EXPECT_NE(instance_lock_name("1000", "local:1"), instance_lock_name("1001", "local:1"));
  // A slash would split the name into folders, so each becomes an underscore; the colon stays.
  EXPECT_EQ(instance_lock_name("0", "/tmp/.X11-unix/X0"), "zul-desktop-panel-0-_tmp_.X11-unix_X0.lock");
}

TEST(InstanceChannelName, BesideTheLockWithTheSameKey) {
  EXPECT_EQ(instance_channel_name("1000", "local:1"), "zul-desktop-panel-1000-local:1.sock");
  EXPECT_EQ(instance_channel_name("0", "wayland:/run/w-1"), "zul-desktop-panel-0-wayland:_run_w-1.sock");
}

TEST(SessionDisplayKey, TheWaylandSocketWhenThereIsOneElseTheXDisplay) {
  struct Case {
    const char* x_display;
    const char* wayland_display;
    const char* runtime_folder;
    const char* key;
  } cases[] = {
      {":0", "wayland-1", "/run/user/1000", "wayland:/run/user/1000/wayland-1"},
      {"", "wayland-1", "/run/user/1000/", "wayland:/run/user/1000/wayland-1"},
      // Another session's compositor of the same name is another display.
      {"", "wayland-1", "/tmp/run-b", "wayland:/tmp/run-b/wayland-1"},
      {":0", "/tmp/run-b/wayland-1", "/run/user/1000", "wayland:/tmp/run-b/wayland-1"},
      {"", "wayland-1", "", "wayland:wayland-1"},
      {"unix:1.0", "", "/run/user/1000", "local:1"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_display_key(c.x_display, c.wayland_display, c.runtime_folder), c.key)
        << c.x_display << " | " << c.wayland_display << " | " << c.runtime_folder;
  }
}

}  // namespace
}  // namespace zul
