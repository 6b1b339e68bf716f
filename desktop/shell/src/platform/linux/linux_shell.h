#pragma once

namespace zul::linux_backend {

// Runs the panel on GTK and WebKitGTK until it quits; answers the process's exit status.
int run_linux_shell();

}  // namespace zul::linux_backend
