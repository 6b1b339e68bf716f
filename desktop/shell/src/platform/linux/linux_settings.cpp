/*
 * Starts the settings program for a page by walking an ordered table of page names and command
 * lines. The first row whose program is on PATH wins, so row order is the preference: with both
 * programs installed, "sound" opens gnome-control-center, not pavucontrol. A page with no row or
 * no installed program ends in an error.
 */
#include "platform/linux/linux_settings.h"

#include <glib.h>

#include <vector>

#include "platform/linux/linux_system.h"

namespace zul::linux_backend {
namespace {

struct Candidate {
  std::string_view page;
  std::vector<std::string> argv;
};

const std::vector<Candidate>& candidates() {
  static const std::vector<Candidate> table = {
      {"sound", {"gnome-control-center", "sound"}},         {"sound", {"pavucontrol"}},
      {"sound-devices", {"gnome-control-center", "sound"}}, {"sound-devices", {"pavucontrol", "--tab=3"}},
      {"camera", {"gnome-control-center", "camera"}},       {"microphone", {"gnome-control-center", "microphone"}},
      {"microphone", {"pavucontrol", "--tab=4"}},
  };
  return table;
}

bool on_path(const std::string& program) {
  gchar* found = g_find_program_in_path(program.c_str());
  const bool present = found != nullptr;
  g_free(found);
  return present;
}

}  // namespace

Result<std::string> open_settings_page(const SettingsPage& page) {
  std::string looked_for;
  for (const auto& candidate : candidates()) {
    if (candidate.page != page.name) continue;
    const std::string& program = candidate.argv.front();
    if (!on_path(program)) {
      // Gathers absent programs for the final message, without repeating a name that is already in
      // the text.
      if (looked_for.find(program) == std::string::npos) looked_for += (looked_for.empty() ? "" : ", ") + program;
      continue;
    }
    // A failed start ends the search: later rows are tried only when a program is absent from
    // PATH.
    if (auto started = spawn_detached(candidate.argv, false); !started.ok()) return fail(started.error());
    std::string opened;
    for (const auto& argument : candidate.argv) opened += (opened.empty() ? "" : " ") + argument;
    return opened;
  }
  return fail("no settings app for " + std::string(page.name) + " on this desktop (looked for " + looked_for + ")");
}

}  // namespace zul::linux_backend
