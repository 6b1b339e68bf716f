#pragma once

#include <functional>

namespace zul::linux_backend {

// Reports changes of the work area (docked bars coming and going) and of the monitors.
// GDK's own work-area notification does not fire on X11, so this watches the root window's
// _NET_WORKAREA property.
class WorkAreaWatch {
 public:
  explicit WorkAreaWatch(std::function<void()> on_change);
  WorkAreaWatch(const WorkAreaWatch&) = delete;
  WorkAreaWatch& operator=(const WorkAreaWatch&) = delete;
  ~WorkAreaWatch();

  // Handles one X event; answers a GdkFilterReturn.
  static int filter_event(void* xevent, void* self);

 private:
  std::function<void()> on_change_;
  unsigned long workarea_atom_ = 0;
  unsigned long monitors_handler_ = 0;
};

}  // namespace zul::linux_backend
