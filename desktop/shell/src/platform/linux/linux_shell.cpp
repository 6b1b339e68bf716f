#include "platform/linux/linux_shell.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "core/capture.h"
#include "core/commands.h"
#include "core/panel_window.h"
#include "core/startup.h"
#include "platform/linux/linux_hotkey.h"
#include "platform/linux/linux_settings.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/linux_webview.h"
#include "platform/linux/linux_window.h"
#include "platform/linux/linux_workarea.h"

namespace zul::linux_backend {
namespace {

constexpr int FATAL_STATUS = 1;
constexpr const char* TOGGLE_EVENT = "zul://toggle";

class LinuxShell final : public Desktop, public PanelHost {
 public:
  // The one-time set-up; any failure aborts start-up.
  Status setup() { return panel_setup(*this, files_, *this); }
  int run();

  Status create_window() override;
  PanelWindow& window() override { return *panel_; }
  Status register_toggle_hotkey() override;

  [[nodiscard]] std::optional<std::string> environment(const char* name) const override {
    return environment_text(name);
  }
  [[nodiscard]] std::filesystem::path project_root() const override { return linux_backend::project_root(); }
  Result<std::string> open_settings(const SettingsPage& page) override { return open_settings_page(page); }
  void quit() override {
    quitting_ = true;
    gtk_main_quit();
  }

 private:
  void start_resize_drag(const std::string& direction);
  void redock();

  GtkWindow* window_ = nullptr;
  std::unique_ptr<GtkPanelWindow> panel_;
  std::unique_ptr<PanelWebView> view_;
  std::unique_ptr<X11Hotkey> hotkey_;
  std::unique_ptr<WorkAreaWatch> workarea_;
  PosixFiles files_;
  PosixTokenVault vault_;
  bool quitting_ = false;
};

Status LinuxShell::create_window() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, "ZUL");
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_keep_above(window_, TRUE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, FALSE);
  gtk_window_set_default_size(window_, static_cast<int>(PanelWidths::collapsed), 800);
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  panel_ = std::make_unique<GtkPanelWindow>(window_);

  BridgeHandlers handlers;
  handlers.invoke = [this](const std::string& name, const nlohmann::json& args) {
    return dispatch(name, args, ShellServices{*panel_, files_, vault_, *this});
  };
  handlers.start_resize_drag = [this](const std::string& direction) { start_resize_drag(direction); };
  handlers.quitting = [this] { return quitting_; };
  view_ = std::make_unique<PanelWebView>(window_, panel_data_folder(project_root()), std::move(handlers));
  gtk_widget_show_all(GTK_WIDGET(window_));
  return success();
}

// A resize drag only works while the window is resizable, that is while the panel is open.
void LinuxShell::start_resize_drag(const std::string& direction) {
  if (!panel_->resizable()) return;
  static const std::pair<const char*, GdkWindowEdge> edges[] = {
      {"North", GDK_WINDOW_EDGE_NORTH},
      {"South", GDK_WINDOW_EDGE_SOUTH},
      {"East", GDK_WINDOW_EDGE_EAST},
      {"West", GDK_WINDOW_EDGE_WEST},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
      {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
      {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
  };
  for (const auto& [name, edge] : edges) {
    if (direction != name) continue;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    int x = 0;
    int y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_resize_drag(window_, edge, 1, x, y, GDK_CURRENT_TIME);
    return;
  }
}

// Keeps the panel against the work area's right edge at its present width when bars come or go.
void LinuxShell::redock() { (void)place_panel(*panel_, panel_->logical_width()); }

Status LinuxShell::register_toggle_hotkey() {
  hotkey_ = std::make_unique<X11Hotkey>([this] { view_->emit(TOGGLE_EVENT, nullptr); });
  return hotkey_->grab();
}

int LinuxShell::run() {
  workarea_ = std::make_unique<WorkAreaWatch>([this] { redock(); });
  gtk_main();
  return 0;
}

int fatal(const std::string& error) {
  std::fprintf(stderr, "%s\n", fatal_message(error).c_str());
  return FATAL_STATUS;
}

}  // namespace

int run_linux_shell() {
  if (!take_single_instance_lock()) return 0;  // another panel runs in this login: leave it alone
  std::thread([] {
    PosixLauncher launcher;
    ensure_control_plane(launcher, project_root());
  }).detach();
  // The hotkey grab and the work-area watch speak X11; under Wayland this means XWayland.
  gdk_set_allowed_backends("x11");
  if (gtk_init_check(nullptr, nullptr) == FALSE) return fatal("cannot open the X display");
  LinuxShell shell;
  if (auto ready = shell.setup(); !ready.ok()) return fatal(ready.error());
  return shell.run();
}

}  // namespace zul::linux_backend
