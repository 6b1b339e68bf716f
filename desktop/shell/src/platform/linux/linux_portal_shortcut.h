#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace zul::linux_backend {

// Ctrl+Alt+Space through the desktop's GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts),
// where a Wayland desktop offers one: a session with the portal, the toggle shortcut bound in it
// (the desktop may ask the user to confirm), and each activation reported as a toggle. Every step
// runs on the UI thread's main loop; where the portal or the bus is missing, or the user declines,
// it says so through `note` and the panel goes on with --toggle as the hotkey.
class PortalShortcut {
 public:
  PortalShortcut(std::function<void()> on_toggle, std::function<void(const std::string&)> note);
  PortalShortcut(const PortalShortcut&) = delete;
  PortalShortcut& operator=(const PortalShortcut&) = delete;
  ~PortalShortcut();

  // Starts asking; returns at once.
  void start();

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_version(GObject* source, GAsyncResult* result, gpointer self);
  static void on_response(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                          const char* signal, GVariant* parameters, gpointer self);
  static void on_activated(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                           const char* signal, GVariant* parameters, gpointer self);
  static void on_called(GObject* source, GAsyncResult* result, gpointer self);

  // Calls `method` of the portal, whose answer comes as the Response signal of a request object
  // named by `token`; the signal is watched before the call so that it cannot be missed.
  void request(const char* method, GVariant* parameters, const std::string& token);
  void create_session();
  void bind_shortcut(const std::string& session);
  void give_up(const std::string& why);

  std::function<void()> on_toggle_;
  std::function<void(const std::string&)> note_;
  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  unsigned int response_watch_ = 0;
  unsigned int activated_watch_ = 0;
  std::string session_;
  enum class Step { session, binding } step_ = Step::session;
};

}  // namespace zul::linux_backend
