#include "core/startup.h"

#include <thread>

#include "core/capture.h"
#include "core/utf8.h"

namespace zul {

Result<StartRequest> start_request(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return StartRequest::panel;
  if (arguments.size() == 1 && arguments.front() == "--toggle") return StartRequest::toggle;
  for (const auto& argument : arguments) {
    if (argument != "--toggle") return fail("unknown argument \"" + argument + "\" (the only one is --toggle)");
  }
  return fail("--toggle is given more than once");
}

std::string_view start_script_name(StartScriptKind kind) {
  return kind == StartScriptKind::powershell ? "start-zul.ps1" : "start-zul.sh";
}

std::vector<std::string> start_script_command(StartScriptKind kind, const std::filesystem::path& script) {
  if (kind == StartScriptKind::posix_shell) return {"/bin/sh", path_text(script)};
  // PowerShell hands whatever follows the script's path after -File to the script, so -NoPanel
  // must stay last and the options for PowerShell itself must come before -File.
  return {"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass",  "-WindowStyle",
          "Hidden",         "-File",      path_text(script),  "-NoPanel"};
}

void ensure_control_plane(ControlPlaneLauncher& launcher, const std::filesystem::path& project_root) {
  if (launcher.control_plane_answers()) return;
  const auto script = project_root / ".tools" / path_from_utf8(start_script_name(launcher.script_kind()));
  if (!launcher.is_regular_file(script)) return;
  launcher.start_detached(start_script_command(launcher.script_kind(), script));
}

Status panel_setup(PanelHost& host, Files& files, const Desktop& desktop) {
  if (auto created = host.create_window(); !created.ok()) return created;
  if (auto placed = host.panel().collapse_at_start(); !placed.ok()) return placed;
  (void)apply_capture_exclusion(host.panel().window(), files, desktop);  // the page asks again when it starts
  if (auto registered = host.register_toggle_hotkey(); !registered.ok()) return registered;
  host.show_window();
  return success();
}

std::string fatal_message(const std::string& error) { return "error while running ZUL desktop: " + error; }

namespace {

int end_with(SingleInstance& lock, ShellApplication& app, const std::string& error) {
  app.close();
  lock.release();
  app.report_fatal(fatal_message(error));
  return FATAL_STATUS;
}

}  // namespace

int run_shell(SingleInstance& lock, ShellApplication& app, StartRequest request) {
  const auto held = lock.acquire();
  if (held == SingleInstance::Outcome::held_elsewhere) {
    if (request == StartRequest::panel) return 0;  // leave the running panel alone
    if (auto sent = lock.send_toggle(); !sent.ok()) {
      app.report_fatal(fatal_message(sent.error()));
      return FATAL_STATUS;
    }
    return 0;
  }
  // Detached: start-up never waits for the probe nor learns its outcome.
  std::thread([launcher = app.control_plane_launcher(), root = app.desktop().project_root()] {
    ensure_control_plane(*launcher, root);
  }).detach();
  if (auto opened = app.open(); !opened.ok()) return end_with(lock, app, opened.error());
  if (auto ready = panel_setup(app, app.files(), app.desktop()); !ready.ok()) return end_with(lock, app, ready.error());
  if (held == SingleInstance::Outcome::acquired) {
    if (auto listening = lock.listen_for_toggles([&app] { app.emit_toggle(); }); !listening.ok()) {
      app.note("--toggle cannot reach this panel: " + listening.error());
    }
  }
  const int status = app.run_event_loop();
  if (auto failure = app.failure()) return end_with(lock, app, *failure);
  return status;
}

}  // namespace zul
