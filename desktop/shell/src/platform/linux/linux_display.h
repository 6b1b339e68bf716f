#pragma once

namespace zul::linux_backend {

// Opens GTK's display with no GL driver loaded into the shell's process, then or later. The page
// is drawn on the CPU, yet GTK (GLX, to choose its visuals) and WebKit (EGL, at the first load)
// would each load the driver here: Mesa's software rasteriser and its LLVM cost this process
// about 20 MiB and tens of milliseconds at start-up. The web process, which does need EGL, and
// every program the shell starts get the environment as it was. Where the user has chosen a GL
// set-up of their own through the same variables, theirs stands. False when the display cannot
// be opened.
bool open_display_without_gl();

}  // namespace zul::linux_backend
