#include "platform/linux/linux_webview.h"

#include <cstdio>

#include "core/embedded_files.h"
#include "platform/linux/bridge_script.h"

namespace zul::linux_backend {
namespace {

constexpr const char* APP_SCHEME = "zul";
constexpr const char* APP_URL_PREFIX = "zul://app/";

bool is_app_url(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, APP_URL_PREFIX); }

void finish_not_found(WebKitURISchemeRequest* request, const std::string& path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file %s", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

#ifdef ZUL_REPORT_PAGE_LOAD
// Benchmark builds only: "load {ms since the epoch}" once the page's load event has run.
void report_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("load %lld\n", static_cast<long long>(g_get_real_time() / 1000));
  std::fflush(stdout);
}
#endif

}  // namespace

PanelWebView::PanelWebView(GtkWindow* window, const std::filesystem::path& data_folder, BridgeHandlers handlers)
    : handlers_(std::move(handlers)) {
  const std::string folder = data_folder.string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                                   "base-cache-directory", folder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One page served from memory: the browser's page and resource caches would only cost memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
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
  // The panel's page paints fine on the CPU; GPU compositing would cost a third more memory.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
#ifdef ZUL_REPORT_PAGE_LOAD
  g_signal_connect(view_, "load-changed", G_CALLBACK(report_page_load), nullptr);
#endif
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, "zul://app/index.html");
}

void PanelWebView::emit(const std::string& event, const nlohmann::json& payload) {
  const std::string script = "window.__ZUL_SHELL_EMIT__ && window.__ZUL_SHELL_EMIT__(" + nlohmann::json(event).dump() +
                             ", " + payload.dump() + ");";
  // Failures are ignored: an event the page cannot take is lost, never queued.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void PanelWebView::serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  const EmbeddedFile* file = is_app_url(uri) ? find_embedded_file(path.empty() ? "index.html" : path) : nullptr;
  if (file == nullptr) {
    finish_not_found(request, path);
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

gboolean PanelWebView::on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                         gpointer data) {
  auto* self = static_cast<PanelWebView*>(data);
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
  const nlohmann::json* kind = request.is_object() && request.contains("kind") ? &request["kind"] : nullptr;
  JSCContext* context = jsc_value_get_context(message);
  if (kind != nullptr && *kind == "resize" && request.contains("direction") && request["direction"].is_string()) {
    self->handlers_.start_resize_drag(request["direction"].get<std::string>());
    JSCValue* null = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
    return TRUE;
  }
  if (kind == nullptr || *kind != "invoke" || !request.contains("name") || !request["name"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }
  const nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::object();
  const CommandReply answer = self->handlers_.invoke(request["name"].get<std::string>(), args);
  if (self->handlers_.quitting()) return TRUE;  // the page goes away with the process
  if (answer.ok) {
    const std::string json = answer.value.dump();
    JSCValue* value = jsc_value_new_string(context, json.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.error.c_str());
  }
  return TRUE;
}

gboolean PanelWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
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

}  // namespace zul::linux_backend
