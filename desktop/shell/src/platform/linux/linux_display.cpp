#include "platform/linux/linux_display.h"

#include <EGL/egl.h>
#include <gtk/gtk.h>

#include <array>

namespace zul::linux_backend {
namespace {

struct Setting {
  const char* name;
  const char* value;
};

// GDK's switch for its own GL, and libglvnd's list of EGL drivers (empty: none).
constexpr std::array<Setting, 2> WITHOUT_GL{{{"GDK_GL", "disable"}, {"__EGL_VENDOR_LIBRARY_FILENAMES", ""}}};

}  // namespace

bool open_display_without_gl() {
  std::array<bool, WITHOUT_GL.size()> set_here{};
  for (std::size_t i = 0; i < WITHOUT_GL.size(); ++i) {
    set_here[i] = g_getenv(WITHOUT_GL[i].name) == nullptr && g_setenv(WITHOUT_GL[i].name, WITHOUT_GL[i].value, TRUE);
  }
  const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
  // libglvnd reads its list once, at the first EGL call: made now, it holds for the process.
  (void)eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  for (std::size_t i = 0; i < WITHOUT_GL.size(); ++i) {
    if (set_here[i]) g_unsetenv(WITHOUT_GL[i].name);
  }
  return opened;
}

}  // namespace zul::linux_backend
