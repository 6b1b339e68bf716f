#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/single_instance.h"
#include "core/startup.h"

namespace zul::windows_backend {

// Shows the fatal start-up message: the panel has no console to print it on.
using FatalReporter = std::function<void(const std::string& message)>;
void show_fatal_message_box(const std::string& message);

// The application on Win32: the panel's window with its browser view, the hotkey, the commands.
std::unique_ptr<ShellApplication> make_windows_shell(FatalReporter report_fatal = show_fatal_message_box);

// Runs the panel until it quits; answers the process's exit status.
int run_windows_shell();

}  // namespace zul::windows_backend
