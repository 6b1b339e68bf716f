#pragma once

#include <string>
#include <vector>

namespace zul::linux_backend {

// Runs the panel on GTK and WebKitGTK until it quits; answers the process's exit status.
// `arguments` is the command line without the program's name.
int run_linux_shell(const std::vector<std::string>& arguments);

}  // namespace zul::linux_backend
