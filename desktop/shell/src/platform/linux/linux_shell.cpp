#include "platform/linux/linux_shell.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/bridge.h"
#include "core/capture.h"
#include "core/commands.h"
#include "core/downloads.h"
#include "core/file_download.h"
#include "core/panel_window.h"
#include "core/startup.h"
#include "platform/linux/linux_display.h"
#include "platform/linux/linux_fetch.h"
#include "platform/linux/linux_hotkey.h"
#include "platform/linux/linux_layer_shell.h"
#include "platform/linux/linux_portal_shortcut.h"
#include "platform/linux/linux_settings.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/linux_webview.h"
#include "platform/linux/linux_window.h"
#include "platform/linux/linux_workarea.h"

namespace zul::linux_backend {
namespace {

class LinuxShell final : public ShellApplication, public Desktop {
 public:
  Status open() override;
  Files& files() override { return files_; }
  Desktop& desktop() override { return *this; }
  std::unique_ptr<ControlPlaneLauncher> control_plane_launcher() override { return std::make_unique<PosixLauncher>(); }
  int run_event_loop() override;
  void report_fatal(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
  // WebKitGTK's web process restarts by itself: the event loop only ends on request.
  [[nodiscard]] std::optional<std::string> failure() const override { return std::nullopt; }
  void close() override {
    if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
  }
  void emit_toggle() override {
    if (view_) view_->emit(TOGGLE_EVENT, nullptr);
  }
  void note(const std::string& line) override { std::fprintf(stderr, "zul-desktop: %s\n", line.c_str()); }

  Status create_window() override;
  Panel& panel() override { return *panel_; }
  Status register_toggle_hotkey() override;
  // Shown by create_window already: GDK knows the window's monitor, which placement asks for, only
  // once the window is on screen.
  void show_window() override {}

  [[nodiscard]] std::optional<std::string> environment(const char* name) const override {
    return environment_text(name);
  }
  [[nodiscard]] std::filesystem::path project_root() const override { return linux_backend::project_root(); }
  Result<std::string> open_settings(const SettingsPage& page) override { return open_settings_page(page); }
  void quit() override { gtk_main_quit(); }

 private:
  GtkWindow* window_ = nullptr;
  bool wayland_ = false;      // a Wayland session, whether or not the panel runs on XWayland
  bool layer_shell_ = false;  // docked by the Wayland compositor, not placed on X11
  std::unique_ptr<GtkPanelWindow> native_;
  std::unique_ptr<LayerPanelWindow> layer_;
  std::unique_ptr<Panel> panel_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<PanelWebView> view_;
  SoupFetcher fetcher_;
  std::unique_ptr<FileDownloads> downloads_;
  std::unique_ptr<X11Hotkey> hotkey_;
  std::unique_ptr<PortalShortcut> portal_;
  std::unique_ptr<WorkAreaWatch> workarea_;
  PosixFiles files_;
  PosixTokenVault vault_;
};

Status LinuxShell::open() {
  wayland_ = environment_text("WAYLAND_DISPLAY").has_value();
  layer_shell_ = wayland_ && compositor_offers_layer_shell();
  if (layer_shell_) {
    gdk_set_allowed_backends("wayland");
    if (!open_display_without_gl()) return fail("cannot open the Wayland display");
    note("docked by the Wayland compositor's layer shell; bind zul-desktop --toggle as the shortcut");
    return success();
  }
  // The hotkey grab and the work-area watch speak X11; under Wayland this means XWayland.
  if (wayland_) {
    note(
        "the Wayland compositor offers no layer shell: running on XWayland, where Ctrl+Alt+Space "
        "reaches the panel only from X11 windows; bind zul-desktop --toggle as the shortcut");
  }
  gdk_set_allowed_backends("x11");
  if (!open_display_without_gl()) return fail("cannot open the X display");
  return success();
}

Status LinuxShell::create_window() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(WindowSettings::title).c_str());
  gtk_window_set_role(window_, std::string(WindowSettings::label).c_str());
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_keep_above(window_, TRUE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, FALSE);
  gtk_window_set_default_size(window_, static_cast<int>(WindowSettings::initial_width),
                              static_cast<int>(WindowSettings::initial_height));
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  native_ = std::make_unique<GtkPanelWindow>(window_);
  if (layer_shell_) {
    make_layer_surface(window_);
    layer_ = std::make_unique<LayerPanelWindow>(window_, *native_);
  }
  panel_ = std::make_unique<Panel>(layer_ ? static_cast<PanelWindow&>(*layer_) : *native_);
  downloads_ = std::make_unique<FileDownloads>(files_, fetcher_, downloads_folder, [this](const nlohmann::json& told) {
    if (view_) view_->emit(std::string(DOWNLOAD_EVENT), told);
  });
  bridge_ = std::make_unique<Bridge>(LINUX_APP_ORIGIN, ShellServices{*panel_, files_, vault_, *this, downloads_.get()});
  view_ = std::make_unique<PanelWebView>(
      window_, data_folder(),
      [this](std::string_view message, std::string_view page_url) { return bridge_->handle(message, page_url); },
      [this](std::string_view suggested, std::string_view page_url) -> Result<std::filesystem::path> {
        return save_download(files_, downloads_folder(), suggested, page_url, LINUX_APP_ORIGIN);
      });
  // A click on the handle's strip away from the bar (where the shell alone can take it) opens the
  // panel as the hotkey does.
  native_->on_strip_click([this] { view_->emit(TOGGLE_EVENT, nullptr); });
  gtk_widget_show_all(GTK_WIDGET(window_));
  return success();
}

Status LinuxShell::register_toggle_hotkey() {
  // Wayland lets no client grab a key for itself: the desktop's GlobalShortcuts portal binds it
  // where there is one, else the desktop's own shortcut runs --toggle.
  if (wayland_) {
    portal_ =
        std::make_unique<PortalShortcut>([this] { emit_toggle(); }, [this](const std::string& line) { note(line); });
    portal_->start();
  }
  if (layer_shell_) return success();
  hotkey_ = std::make_unique<X11Hotkey>([this] { emit_toggle(); });
  auto grabbed = hotkey_->grab();
  // Under XWayland the grab is a help, not the hotkey: --toggle bound by the desktop is.
  if (!grabbed.ok() && wayland_) {
    note(grabbed.error() + " on XWayland: bind zul-desktop --toggle as the shortcut");
    return success();
  }
  return grabbed;
}

int LinuxShell::run_event_loop() {
  // On Wayland the anchors follow the work area without the panel's help.
  if (!layer_shell_) workarea_ = std::make_unique<WorkAreaWatch>([this] { panel_->work_area_changed(); });
  gtk_main();
  return 0;
}

}  // namespace

int run_linux_shell(const std::vector<std::string>& arguments) {
  const auto request = start_request(arguments);
  if (!request.ok()) {
    std::fprintf(stderr, "%s\n", fatal_message(request.error()).c_str());
    return FATAL_STATUS;
  }
  keep_start_environment();
  set_webkit_process_switches();
  PosixSingleInstance lock;
  LinuxShell shell;
  return run_shell(lock, shell, request.value());
}

}  // namespace zul::linux_backend
