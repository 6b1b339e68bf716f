// A stand-in for a desktop's GlobalShortcuts portal on a test's private session bus: no desktop
// here runs a real backend. `fake_portal bind "<trigger>"` binds what it is asked for under that
// trigger; `fake_portal decline` answers the binding as a user who said no. It prints "ready" once
// it owns the portal's name, "bound <id> <preferred trigger>" for each binding asked for, and on
// a line "activate" from its standard input it reports the bound shortcut as pressed.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts";

constexpr const char* INTERFACE_XML = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

struct Portal {
  GDBusConnection* bus = nullptr;
  bool decline = false;
  std::string trigger;
  std::string session;
  std::string bound_id;
};

std::string request_path(const char* sender, GVariant* options) {
  std::string name = sender[0] == ':' ? sender + 1 : sender;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  const char* token = "t";
  g_variant_lookup(options, "handle_token", "&s", &token);
  return std::string(PORTAL_PATH) + "/request/" + name + "/" + token;
}

void respond(Portal* portal, const char* sender, const std::string& path, guint32 code, GVariant* results) {
  g_dbus_connection_emit_signal(portal->bus, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", code, results), nullptr);
}

void on_call(GDBusConnection* /*bus*/, const char* sender, const char* /*path*/, const char* /*interface*/,
             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (std::strcmp(method, "CreateSession") == 0) {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string path = request_path(sender, options);
    const char* token = "s";
    g_variant_lookup(options, "session_handle_token", "&s", &token);
    portal->session = std::string(PORTAL_PATH) + "/session/fake/" + token;
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(portal->session.c_str()));
    respond(portal, sender, path, 0, g_variant_builder_end(&results));
    return;
  }
  // BindShortcuts
  const char* session = nullptr;
  GVariantIter* shortcuts = nullptr;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &session, &shortcuts, nullptr, &options);
  const std::string path = request_path(sender, options);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
  GVariantBuilder bound;
  g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
  const char* id = nullptr;
  GVariant* details = nullptr;
  while (g_variant_iter_loop(shortcuts, "(&s@a{sv})", &id, &details)) {
    const char* preferred = "";
    g_variant_lookup(details, "preferred_trigger", "&s", &preferred);
    std::printf("bound %s %s\n", id, preferred);
    portal->bound_id = id;
    GVariantBuilder described;
    g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string(portal->trigger.c_str()));
    g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&described));
  }
  std::fflush(stdout);
  g_variant_iter_free(shortcuts);
  g_variant_unref(options);
  if (portal->decline || std::string(session) != portal->session) {
    g_variant_builder_clear(&bound);
    respond(portal, sender, path, 1, g_variant_builder_end(&results));
    return;
  }
  g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
  respond(portal, sender, path, 0, g_variant_builder_end(&results));
}

GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* /*property*/, GError**,
                 gpointer) {
  return g_variant_new_uint32(1);
}

gboolean on_input(GIOChannel* channel, GIOCondition /*condition*/, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  char* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(g_object_get_data(G_OBJECT(portal->bus), "loop")));
    return FALSE;
  }
  if (g_str_has_prefix(line, "activate") && !portal->bound_id.empty()) {
    g_dbus_connection_emit_signal(portal->bus, nullptr, PORTAL_PATH, SHORTCUTS, "Activated",
                                  g_variant_new("(ost@a{sv})", portal->session.c_str(), portal->bound_id.c_str(),
                                                static_cast<guint64>(g_get_monotonic_time() / 1000),
                                                g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                  nullptr);
    g_dbus_connection_flush_sync(portal->bus, nullptr, nullptr);
    std::printf("activated\n");
    std::fflush(stdout);
  }
  g_free(line);
  return TRUE;
}

void on_name(GDBusConnection* /*bus*/, const char* /*name*/, gpointer /*data*/) {
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  if (argc >= 2 && std::strcmp(argv[1], "decline") == 0) {
    portal.decline = true;
  } else if (argc == 3 && std::strcmp(argv[1], "bind") == 0) {
    portal.trigger = argv[2];
  } else {
    std::fprintf(stderr, "usage: fake_portal bind <trigger> | decline\n");
    return 2;
  }
  GError* error = nullptr;
  portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (portal.bus == nullptr) {
    std::fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
  const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  g_dbus_connection_register_object(portal.bus, PORTAL_PATH, node->interfaces[0], &vtable, &portal, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_object_set_data(G_OBJECT(portal.bus), "loop", loop);
  g_bus_own_name_on_connection(portal.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, on_name,
                               nullptr, nullptr, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &portal);
  g_main_loop_run(loop);
  return 0;
}
