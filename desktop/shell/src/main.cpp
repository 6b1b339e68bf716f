#include "platform/linux/linux_shell.h"

// No command-line arguments are read: the panel is configured by its project root alone.
int main() { return zul::linux_backend::run_linux_shell(); }
