#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zul {

// One panel per user and display: a lock held for the life of the process.
class SingleInstance {
 public:
  enum class Outcome { acquired, held_elsewhere, unavailable };
  virtual ~SingleInstance() = default;
  virtual Outcome acquire() = 0;
  // Lets go of the lock before the process ends: a panel that failed lets the next start be a
  // first start while its message is still shown.
  virtual void release() = 0;
  // The channel to the panel that holds the lock. A second start asks it to toggle; it fails
  // when that panel cannot be reached. A backend without a channel fails both.
  virtual Status send_toggle() { return fail("the running panel cannot be reached"); }
  // The holder: `on_toggle` runs on the UI thread for every toggle another start sends.
  virtual Status listen_for_toggles(const std::function<void()>& /*on_toggle*/) {
    return fail("no channel to other starts here");
  }
};

// The X display a DISPLAY value names, the same text however it is spelled: the screen number
// is dropped (":1.0" is ":1"), the ways of naming this machine become one ("unix:1",
// "localhost:1" and ":1" are "local:1"), and the display number loses leading zeros. Anything
// that is not a display name is kept as it stands, so it still keys a lock of its own.
std::string canonical_x_display(std::string_view display);

// What keys the lock: the Wayland display when the session has one (an X display there is only
// XWayland's), as the path of its socket (a bare name lies in `runtime_folder`, the session's
// XDG_RUNTIME_DIR), else the canonical X display.
std::string session_display_key(std::string_view x_display, std::string_view wayland_display,
                                std::string_view runtime_folder);

// The lock file's name for `user` on `display` (a canonical display): safe as a file name.
std::string instance_lock_name(std::string_view user, std::string_view display);
// The name of the running panel's socket beside the lock: other starts reach it there.
std::string instance_channel_name(std::string_view user, std::string_view display);

}  // namespace zul
