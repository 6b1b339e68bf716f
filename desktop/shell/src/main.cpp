// No command-line arguments are read: the panel is configured by its project root alone.
#ifdef _WIN32
#include "platform/windows/windows_shell.h"

// A GUI-subsystem program: no console window, the fatal message goes to a message box.
int main() { return zul::windows_backend::run_windows_shell(); }
#else
#include "platform/linux/linux_shell.h"

int main() { return zul::linux_backend::run_linux_shell(); }
#endif
