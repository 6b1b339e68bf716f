#pragma once

#include <filesystem>
#include <string>

#include "core/platform.h"

namespace zul {

// What starting the control plane needs from the system.
class ControlPlaneLauncher {
 public:
  virtual ~ControlPlaneLauncher() = default;
  // A TCP connect to 127.0.0.1:8765 within 800 ms.
  virtual bool control_plane_answers() = 0;
  // The start script's name in the project root's `.tools` folder.
  [[nodiscard]] virtual std::string start_script_name() const = 0;
  [[nodiscard]] virtual bool is_regular_file(const std::filesystem::path& path) const = 0;
  // Starts the script without waiting, so it outlives the panel; failures are not reported.
  virtual void start_script(const std::filesystem::path& script) = 0;
};

// Starts the control plane's start script when nothing answers on its port. Runs once, on its
// own thread; never retries and reports nothing.
void ensure_control_plane(ControlPlaneLauncher& launcher, const std::filesystem::path& project_root);

// The steps of the one-time set-up that reach the system.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // The window "main" with the page, not focused.
  virtual Status create_window() = 0;
  virtual PanelWindow& window() = 0;
  // Ctrl+Alt+Space; fails when another program holds it.
  virtual Status register_toggle_hotkey() = 0;
};

// Creates the collapsed panel, applies the screenshot permission and registers the hotkey, in
// this order; any failure but the capture status aborts start-up.
Status panel_setup(PanelHost& host, Files& files, const Desktop& desktop);

// The fatal start-up message, followed by the error.
std::string fatal_message(const std::string& error);

}  // namespace zul
