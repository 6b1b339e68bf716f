/*
 * Obtains a global shortcut over the session bus as a chain of asynchronous steps, each callback
 * starting the next: bus, version probe, session, binding. Session and binding go through the same
 * request and response handlers, and step_ tells the response handler which of the two was
 * answered. A step that fails reports through give_up and ends the chain without a retry. After a
 * successful binding, activation signals that match the stored session and shortcut id run the
 * toggle callback.
 */
#include "platform/linux/linux_portal_shortcut.h"

#include <utility>

namespace zul::linux_backend {
namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* SHORTCUT_ID = "toggle";
constexpr const char* GO_ON = ": bind zul-desktop --toggle as the shortcut";

// Finishes an asynchronous call; answers nothing when it was cancelled (the shortcut object may be
// gone by then), the error's text when it failed.
GVariant* finish_call(GObject* source, GAsyncResult* result, std::string& error_text, bool& cancelled) {
  // The caller owns a non-null reply and must unref it. cancelled is written only on error, so
  // callers set it to false beforehand.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (error != nullptr) {
    cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
    error_text = error->message;
    g_error_free(error);
  }
  return reply;
}

// The object path of a portal request: the caller's unique name without ':' and with '.' as '_'.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // For example, the unique name ":1.42" with token "zul_bind" gives
  // /org/freedesktop/portal/desktop/request/1_42/zul_bind.
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
}

}  // namespace

PortalShortcut::PortalShortcut(std::function<void()> on_toggle, std::function<void(const std::string&)> note)
    : on_toggle_(std::move(on_toggle)), note_(std::move(note)), cancellable_(g_cancellable_new()) {}

// Cancelling does not stop the callbacks of pending calls: they still run later, with a cancelled
// error, and return before they touch this object. Signal handlers have no such check, so both
// watches must be removed here, while the bus reference is still held.
PortalShortcut::~PortalShortcut() {
  g_cancellable_cancel(cancellable_);
  if (bus_ != nullptr) {
    if (response_watch_ != 0) g_dbus_connection_signal_unsubscribe(bus_, response_watch_);
    if (activated_watch_ != 0) g_dbus_connection_signal_unsubscribe(bus_, activated_watch_);
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

void PortalShortcut::start() { g_bus_get(G_BUS_TYPE_SESSION, cancellable_, on_bus, this); }

void PortalShortcut::give_up(const std::string& why) { note_(why + GO_ON); }

void PortalShortcut::on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (error != nullptr) {
    // The cancelled case has to be told apart before data is cast and used, since the destructor
    // is what cancels.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
    g_error_free(error);
    if (!cancelled) static_cast<PortalShortcut*>(data)->give_up("no session bus to ask for the GlobalShortcuts portal");
    return;
  }
  auto* self = static_cast<PortalShortcut*>(data);
  // g_bus_get_finish hands over a reference, which the destructor releases.
  self->bus_ = bus;
  // The portal's interface answers its version only where a backend implements it.
  g_dbus_connection_call(bus, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", SHORTCUTS, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                         5000, self->cancellable_, on_version, self);
}

// Any reply will do: the version number is not read, and an error, including the five-second
// timeout, counts as no portal.
void PortalShortcut::on_version(GObject* source, GAsyncResult* result, gpointer data) {
  std::string error;
  bool cancelled = false;
  GVariant* reply = finish_call(source, result, error, cancelled);
  if (cancelled) return;
  auto* self = static_cast<PortalShortcut*>(data);
  if (reply == nullptr) {
    self->give_up("the desktop offers no GlobalShortcuts portal");
    return;
  }
  g_variant_unref(reply);
  self->create_session();
}

void PortalShortcut::request(const char* method, GVariant* parameters, const std::string& token) {
  // The path watched is worked out from the token, so the token must equal the handle_token inside
  // parameters; otherwise the answer arrives on a path nobody listens to. There is one
  // response_watch_, so one request may be outstanding at a time.
  response_watch_ = g_dbus_connection_signal_subscribe(bus_, PORTAL, "org.freedesktop.portal.Request", "Response",
                                                       request_path(bus_, token).c_str(), nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
  // A floating parameters variant is consumed by this call, so callers do not unref what they
  // build.
  g_dbus_connection_call(bus_, PORTAL, PORTAL_PATH, SHORTCUTS, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_, on_called, this);
}

void PortalShortcut::on_called(GObject* source, GAsyncResult* result, gpointer data) {
  std::string error;
  bool cancelled = false;
  GVariant* reply = finish_call(source, result, error, cancelled);
  if (cancelled) return;
  auto* self = static_cast<PortalShortcut*>(data);
  // A refused call produces no Response to wait for, so its watch is dropped here.
  if (reply == nullptr) {
    g_dbus_connection_signal_unsubscribe(self->bus_, self->response_watch_);
    self->response_watch_ = 0;
    self->give_up("the GlobalShortcuts portal refused: " + error);
    return;
  }
  // The reply only acknowledges the request; the outcome comes through on_response.
  g_variant_unref(reply);
}

void PortalShortcut::create_session() {
  step_ = Step::session;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("zul_session"));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("zul_desktop"));
  request("CreateSession", g_variant_new("(a{sv})", &options), "zul_session");
}

void PortalShortcut::bind_shortcut(const std::string& session) {
  step_ = Step::binding;
  // Stored before the Activated watch is made, because on_activated compares each signal with it.
  // The copy is also needed because the caller's string comes from a response that is freed
  // afterwards.
  session_ = session;
  activated_watch_ = g_dbus_connection_signal_subscribe(bus_, PORTAL, SHORTCUTS, "Activated", PORTAL_PATH, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string("Open or close the ZUL panel"));
  g_variant_builder_add(&details, "{sv}", "preferred_trigger", g_variant_new_string("CTRL+ALT+space"));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  // Adding the details builder ends it and takes its contents, as g_variant_new does with the
  // other builders below, so none of them is cleared by hand.
  g_variant_builder_add(&shortcuts, "(sa{sv})", SHORTCUT_ID, &details);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("zul_bind"));
  note_("asking the desktop's GlobalShortcuts portal for Ctrl+Alt+Space: the desktop may ask you to confirm it");
  request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options), "zul_bind");
}

void PortalShortcut::on_response(GDBusConnection* /*connection*/, const char* /*sender*/, const char* /*path*/,
                                 const char* /*interface*/, const char* /*signal*/, GVariant* parameters,
                                 gpointer data) {
  auto* self = static_cast<PortalShortcut*>(data);
  // A request answers once. The watch is cleared before anything else because bind_shortcut stores
  // a new one in the same field, which a later cleanup would remove.
  g_dbus_connection_signal_unsubscribe(self->bus_, self->response_watch_);
  self->response_watch_ = 0;
  // g_variant_get requires a matching type, so the shape is checked before unpacking.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    self->give_up("the GlobalShortcuts portal answered in an unknown shape");
    return;
  }
  guint32 code = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  if (self->step_ == Step::session) {
    const char* session = nullptr;
    // Older portals give the handle as a string, newer ones as an object path.
    if (code == 0 && (g_variant_lookup(results, "session_handle", "&s", &session) != FALSE ||
                      g_variant_lookup(results, "session_handle", "&o", &session) != FALSE)) {
      // session points into results, which stays alive until the unref at the end.
      self->bind_shortcut(session);
    } else {
      self->give_up("the GlobalShortcuts portal opened no session");
    }
  } else if (code == 0) {
    // Kept when the answer lists no description, or an empty one, for the toggle shortcut.
    std::string trigger = "the shortcut chosen in the desktop's settings";
    GVariantIter* bound = nullptr;
    if (g_variant_lookup(results, "shortcuts", "a(sa{sv})", &bound) != FALSE) {
      const char* id = nullptr;
      GVariant* details = nullptr;
      // The loop frees details on each round, so described is copied into trigger at once; leaving
      // the loop early would leak details.
      while (g_variant_iter_loop(bound, "(&s@a{sv})", &id, &details)) {
        const char* described = nullptr;
        if (g_strcmp0(id, SHORTCUT_ID) == 0 && g_variant_lookup(details, "trigger_description", "&s", &described) &&
            described[0] != '\0') {
          trigger = described;
        }
      }
      g_variant_iter_free(bound);
    }
    self->note_("the desktop's GlobalShortcuts portal toggles the panel on " + trigger);
  } else {
    // Code 1 means the user cancelled the request; other non-zero codes get the general message.
    self->give_up(code == 1 ? "Ctrl+Alt+Space was declined in the desktop's dialog"
                            : "the GlobalShortcuts portal did not bind Ctrl+Alt+Space");
  }
  g_variant_unref(results);
}

void PortalShortcut::on_activated(GDBusConnection* /*connection*/, const char* /*sender*/, const char* /*path*/,
                                  const char* /*interface*/, const char* /*signal*/, GVariant* parameters,
                                  gpointer data) {
  auto* self = static_cast<PortalShortcut*>(data);
  const char* session = nullptr;
  const char* id = nullptr;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  // Both strings are borrowed from parameters and are valid only during this call. The watch
  // matches by sender, signal and path, not by session, so the session and id are compared here.
  if (self->session_ == session && g_strcmp0(id, SHORTCUT_ID) == 0) self->on_toggle_();
}

}  // namespace zul::linux_backend
