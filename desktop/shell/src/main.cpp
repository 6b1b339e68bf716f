// Windows reads no command-line arguments; Linux reads "--toggle", which a desktop binds as
// its shortcut where no global key grab reaches the panel (Wayland).
#ifdef _WIN32
#include "platform/windows/windows_shell.h"

// A GUI-subsystem program: no console window, the fatal message goes to a message box.
int main() { return zul::windows_backend::run_windows_shell(); }
#else
#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/linux_shell.h"

int main(int argc, char** argv) {
  return zul::linux_backend::run_linux_shell(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}
#endif
