#include "platform/linux/linux_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "core/commands.h"
#include "core/embedded_files.h"
#include "core/panel_window.h"
#include "platform/linux/bridge_script.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/linux_window.h"

namespace zul::linux_backend {
namespace {

constexpr const char* APP_SCHEME = "zul";
constexpr const char* APP_URL_PREFIX = "zul://app/";

bool is_app_url(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, APP_URL_PREFIX); }

class LinuxShell final : public ShellServices {
 public:
  int run();

  PanelWindow& window() override { return *panel_; }
  Files& files() override { return files_; }
  std::filesystem::path project_root() override { return linux_backend::project_root(); }
  void quit() override {
    quit_requested_ = true;
    gtk_main_quit();
  }

 private:
  void create_window();
  static void serve_page_file(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  void start_resize_drag(const std::string& direction);

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<GtkPanelWindow> panel_;
  PosixFiles files_;
  bool quit_requested_ = false;
};

void LinuxShell::serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedFile* file = nullptr;
  if (is_app_url(uri)) {
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    file = find_embedded_file(path.empty() ? "index.html" : path);
  }
  if (file == nullptr) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(file->data, static_cast<gssize>(file->size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->size));
  const std::string content_type(file->content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(PAGE_CONTENT_POLICY);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership of headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean LinuxShell::on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto* self = static_cast<LinuxShell*>(data);
  // Only the app's own page may reach the shell.
  if (!is_app_url(webkit_web_view_get_uri(self->view_))) {
    webkit_script_message_reply_return_error_message(reply, "the ZUL shell only answers its own page");
    return TRUE;
  }
  nlohmann::json request;
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    request = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  const std::string kind = request.is_object() ? request.value("kind", "") : "";
  if (kind == "resize") {
    self->start_resize_drag(request.value("direction", ""));
    webkit_script_message_reply_return_value(reply, jsc_value_new_null(jsc_value_get_context(message)));
    return TRUE;
  }
  if (kind != "invoke" || !request.contains("name") || !request["name"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }
  const CommandReply answer =
      dispatch(request["name"].get<std::string>(), request.value("args", nlohmann::json::object()), *self);
  if (self->quit_requested_) return TRUE;  // the page goes away with the process
  if (answer.ok) {
    const std::string json = answer.value.dump();
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), json.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.error.c_str());
  }
  return TRUE;
}

gboolean LinuxShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_app_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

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

void LinuxShell::create_window() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, "ZUL");
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_keep_above(window_, TRUE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_focus_on_map(window_, FALSE);
  gtk_window_set_default_size(window_, 18, 800);
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  panel_ = std::make_unique<GtkPanelWindow>(window_);

  const std::string data_folder = (linux_backend::project_root() / ".tools" / "desktop-webview").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", data_folder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, APP_SCHEME, serve_page_file, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "zul", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::zul", G_CALLBACK(on_bridge_message), this);
  WebKitUserScript* script = webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, "zul://app/index.html");
  gtk_widget_show_all(GTK_WIDGET(window_));
}

int LinuxShell::run() {
  std::thread(ensure_control_plane).detach();
  create_window();
  if (auto placed = place_panel(*panel_, PanelWidths::collapsed); !placed.ok()) {
    std::fprintf(stderr, "error while running ZUL desktop: %s\n", placed.error().c_str());
    return 1;
  }
  apply_panel_frame(*panel_, false);
  gtk_main();
  return 0;
}

}  // namespace

int run_linux_shell() {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fprintf(stderr, "error while running ZUL desktop: cannot open the display\n");
    return 1;
  }
  LinuxShell shell;
  return shell.run();
}

}  // namespace zul::linux_backend
