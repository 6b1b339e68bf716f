#pragma once

#include <string>
#include <string_view>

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
};

// The X display a DISPLAY value names, the same text however it is spelled: the screen number
// is dropped (":1.0" is ":1"), the ways of naming this machine become one ("unix:1",
// "localhost:1" and ":1" are "local:1"), and the display number loses leading zeros. Anything
// that is not a display name is kept as it stands, so it still keys a lock of its own.
std::string canonical_x_display(std::string_view display);

// The lock file's name for `user` on `display` (a canonical display): safe as a file name.
std::string instance_lock_name(std::string_view user, std::string_view display);

}  // namespace zul
