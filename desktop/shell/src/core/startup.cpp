#include "core/startup.h"

#include "core/capture.h"
#include "core/panel_window.h"

namespace zul {

void ensure_control_plane(ControlPlaneLauncher& launcher, const std::filesystem::path& project_root) {
  if (launcher.control_plane_answers()) return;
  const auto script = project_root / ".tools" / launcher.start_script_name();
  if (!launcher.is_regular_file(script)) return;
  launcher.start_script(script);
}

Status panel_setup(PanelHost& host, Files& files, const Desktop& desktop) {
  if (auto created = host.create_window(); !created.ok()) return created;
  if (auto placed = place_panel(host.window(), PanelWidths::collapsed); !placed.ok()) return placed;
  apply_panel_frame(host.window(), false);
  (void)apply_capture_exclusion(host.window(), files, desktop);  // the page asks again when it starts
  return host.register_toggle_hotkey();
}

std::string fatal_message(const std::string& error) { return "error while running ZUL desktop: " + error; }

}  // namespace zul
