#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/panel_constants.h"
#include "core/panel_window.h"
#include "core/platform.h"
#include "core/single_instance.h"

namespace zul {

// What a start asks for: the panel, or a toggle of the running panel (which starts the panel
// when none runs).
enum class StartRequest { panel, toggle };

// Reads the command line (without the program's name): nothing, or "--toggle".
Result<StartRequest> start_request(const std::vector<std::string>& arguments);

// How the control plane's start script is run on each system.
enum class StartScriptKind { powershell, posix_shell };

// The start script's name in the project root's `.tools` folder.
std::string_view start_script_name(StartScriptKind kind);

// The program and its arguments that run `script`, in this exact order.
std::vector<std::string> start_script_command(StartScriptKind kind, const std::filesystem::path& script);

// Where the control plane listens on the loopback address.
inline constexpr uint16_t control_plane_port = panel::CONTROL_PLANE_PORT;
// How long a connect there may take before nothing counts as answering.
inline constexpr std::chrono::milliseconds control_plane_probe_timeout{800};

// What starting the control plane needs from the system.
class ControlPlaneLauncher {
 public:
  virtual ~ControlPlaneLauncher() = default;
  // A TCP connect to the control plane's port within the probe's time-out.
  virtual bool control_plane_answers() = 0;
  [[nodiscard]] virtual StartScriptKind script_kind() const = 0;
  [[nodiscard]] virtual bool is_regular_file(const std::filesystem::path& path) const = 0;
  // Starts `command` (program found on the search path) without a window and without
  // waiting, so it outlives the panel; failures are not reported.
  virtual void start_detached(const std::vector<std::string>& command) = 0;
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
  virtual Panel& panel() = 0;
  // Ctrl+Alt+Space; fails when another program holds it.
  virtual Status register_toggle_hotkey() = 0;
  // Shows the window, placed and set up: nothing of it is drawn before.
  virtual void show_window() = 0;
};

// Creates the collapsed panel, applies the screenshot permission, registers the hotkey and only
// then shows the window, in this order; any failure but the capture status aborts start-up.
Status panel_setup(PanelHost& host, Files& files, const Desktop& desktop);

// The fatal start-up message, followed by the error.
std::string fatal_message(const std::string& error);

// The application as a backend builds it.
class ShellApplication : public PanelHost {
 public:
  // Connects to the window system; fails when there is none.
  virtual Status open() = 0;
  virtual Files& files() = 0;
  virtual Desktop& desktop() = 0;
  virtual std::unique_ptr<ControlPlaneLauncher> control_plane_launcher() = 0;
  // Runs until the application quits; answers the exit status.
  virtual int run_event_loop() = 0;
  // Shows the fatal start-up message the way the system can (the panel has no console).
  virtual void report_fatal(const std::string& message) = 0;
  // Why the event loop ended, when the panel could not go on (its web view failed for good).
  [[nodiscard]] virtual std::optional<std::string> failure() const = 0;
  // Takes the window and its web view down: nothing of the panel stays live under a message.
  virtual void close() = 0;
  // Sends the toggle event to the page, as the hotkey does.
  virtual void emit_toggle() {}
  // Tells what the panel works without, where the system keeps such lines; nothing stops.
  virtual void note(const std::string& line) { (void)line; }
};

inline constexpr int FATAL_STATUS = 1;

// Start-up, in this order: the single-instance lock (a second panel leaves at once with status
// 0, before any window exists), the control-plane probe on a thread of its own, the window
// system, the panel set-up, the channel for later starts' toggles, the event loop. A failure of the
// lock itself never stops the panel, nor does a channel that cannot listen. A toggle request
// that finds a panel running is sent to it; one that cannot be sent ends with the fatal message.
// A failure at start-up or one that ends the event loop closes the panel, releases the lock,
// then shows the fatal message, and the status is FATAL_STATUS.
int run_shell(SingleInstance& lock, ShellApplication& app, StartRequest request = StartRequest::panel);

}  // namespace zul
