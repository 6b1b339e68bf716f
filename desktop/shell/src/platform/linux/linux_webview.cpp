/*
 * Hosts the panel's page in a WebKitGTK view and puts the core's decisions into effect. The
 * constructor wires a web context, a script message handler and the view to static callbacks, then
 * loads the start page from files embedded in the program. Calls from the page reach the bridge
 * handler and are answered through a script reply, while emit pushes events the other way by
 * running script in the page. Navigation, permissions and downloads are each judged by a core
 * function or the download handler, and the callbacks here translate the verdict into WebKit
 * calls.
 */
#include "platform/linux/linux_webview.h"

#include <cstdio>

#include "core/bridge.h"
#include "core/bridge_script.h"
#include "core/embedded_files.h"
#include "core/panel_window.h"
#include "core/policy.h"
#include "core/utf8.h"

namespace zul::linux_backend {
namespace {

constexpr const char* APP_SCHEME = "zul";

// A null from a WebKit getter becomes an empty view, so the core's checks get text in every case.
// The view borrows the characters and must not outlive the string behind it.
std::string_view text_of(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

// What a WebKit permission request asks for, in the core's terms.
uint32_t permissions_of(WebKitPermissionRequest* request) {
  // One media request can ask for several devices, so the answer is a set of bits: audio and video
  // together give PERMISSION_MICROPHONE | PERMISSION_CAMERA. Screen capture is tested first and
  // answers alone. A request naming no known device falls to PERMISSION_OTHER rather than 0, so it
  // never looks like a request for nothing.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media) != FALSE) return PERMISSION_SCREEN;
    uint32_t asked = 0;
    if (webkit_user_media_permission_is_for_audio_device(media) != FALSE) asked |= PERMISSION_MICROPHONE;
    if (webkit_user_media_permission_is_for_video_device(media) != FALSE) asked |= PERMISSION_CAMERA;
    return asked == 0 ? PERMISSION_OTHER : asked;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PERMISSION_LOCATION;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PERMISSION_NOTIFICATIONS;
  return PERMISSION_OTHER;
}

// Ends the request with an error instead of an empty page. WebKit does not take over the GError,
// so it is freed here.
void finish_not_found(WebKitURISchemeRequest* request, const std::string& path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file %s", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// For the start-up benchmark (ZUL_REPORT_PAGE_LOAD set): "load {ms since the epoch}" once the
// page's load event has run.
void report_page_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // g_get_real_time counts microseconds, so 1700000000123456 prints as "load 1700000000123". The
  // flush matters when stdout is a pipe, where the line would otherwise sit in the buffer.
  std::printf("load %lld\n", static_cast<long long>(g_get_real_time() / 1000));
  std::fflush(stdout);
}

}  // namespace

// WebKit's helper processes inherit these variables, so they must be set before the first one
// starts. FALSE keeps a value that is already in the environment, which lets the caller override
// either one.
void set_webkit_process_switches() {
  (void)g_setenv("Malloc", "1", FALSE);
  (void)g_setenv("JSC_useJIT", "false", FALSE);
}

PanelWebView::PanelWebView(GtkWindow* window, const std::filesystem::path& data_folder, BridgeHandler bridge,
                           DownloadHandler downloads)
    : bridge_(std::move(bridge)), downloads_(std::move(downloads)) {
  const std::string folder = path_text(data_folder);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                                   "base-cache-directory", folder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One page served from memory: the browser's page and resource caches would only cost memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, APP_SCHEME, serve_page_file, this, nullptr);
  // The signals carry a bare `this`, so the object must stay at the same address for as long as
  // they can fire.
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure, the page counts as a secure context, which browsers demand before they offer
  // media capture.
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "zul", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::zul", G_CALLBACK(on_bridge_message), this);
  // Injected at document start, so the bridge exists before the page's own scripts run, and in the
  // top frame alone, so embedded frames do not get it.
  const std::string bridge_source = bridge_script(LINUX_APP_ORIGIN, BridgeTransport::reply_promise);
  WebKitUserScript* script = webkit_user_script_new(bridge_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // The view holds its own references to both objects; these calls drop the constructor's.
  g_object_unref(context);
  g_object_unref(content);
  // The panel's page paints fine on the CPU; GPU compositing would cost a third more memory.
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Voice input records from the microphone; whether a request is granted, the core decides.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Zero alpha lets whatever lies behind the view show where the page paints nothing.
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  if (g_getenv("ZUL_REPORT_PAGE_LOAD") != nullptr)
    g_signal_connect(view_, "load-changed", G_CALLBACK(report_page_load), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  // The load comes last, once the handlers and the bridge script are in place, so that the first
  // page already passes through them.
  const std::string start = std::string(LINUX_APP_ORIGIN) + "/" + std::string(WindowSettings::page);
  webkit_web_view_load_uri(view_, start.c_str());
}

void PanelWebView::emit(const std::string& event, const nlohmann::json& payload) {
  const std::string script = event_script(event, payload);
  // Failures are ignored: an event the page cannot take is lost, never queued.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void PanelWebView::serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view uri = text_of(webkit_uri_scheme_request_get_uri(request));
  const auto path = app_file_path(uri, LINUX_APP_ORIGIN);
  // An address outside the app's origin and a path with no embedded file both end as null, and so
  // get the same not-found answer.
  const EmbeddedFile* file = path ? find_embedded_file(*path) : nullptr;
  if (file == nullptr) {
    finish_not_found(request, std::string(uri));
    return;
  }
  // The stream reads the embedded bytes in place, without a copy. The null destroy function means
  // nothing frees them, so they must stay valid until WebKit has finished reading.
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
  std::string text;
  // A message that is not a string goes to the bridge as empty text, so the handler must cope with
  // that. The page's current address goes along for the handler to judge the sender by.
  if (jsc_value_is_string(message) != FALSE) {
    char* value = jsc_value_to_string(message);
    text = value;
    g_free(value);
  }
  const auto answer = self->bridge_(text, text_of(webkit_web_view_get_uri(self->view_)));
  if (!answer) return TRUE;  // a resize drag, or the page goes away with the process
  // The reply is JSON text, which escapes every NUL: an error reaches the page whole.
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), answer->c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default handling.
gboolean PanelWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && !ALLOWS_NEW_WINDOWS) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only a refusal is settled at this stage. A download verdict passes through and is acted on
    // when the response arrives, where WebKit can turn it into a download.
    if (decide_page_load(text_of(uri), LINUX_APP_ORIGIN) == PageLoad::refuse) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Images, scripts and frames inside the page are left to the default; the switch below judges
    // the main document alone.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) == FALSE) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    switch (decide_page_load(text_of(uri), LINUX_APP_ORIGIN)) {
      case PageLoad::show:
        return FALSE;
      case PageLoad::download:
        webkit_policy_decision_download(decision);
        return TRUE;
      case PageLoad::refuse:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
  }
  return FALSE;
}

gboolean PanelWebView::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // The request is judged by the address the view shows now. With no address, the text is empty.
  if (grants_permission(permissions_of(request), text_of(webkit_web_view_get_uri(view)), LINUX_APP_ORIGIN)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void PanelWebView::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
}

gboolean PanelWebView::on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto* self = static_cast<PanelWebView*>(data);
  // Only a download of the panel's own view counts; the page it shows decides the rest.
  WebKitWebView* view = webkit_download_get_web_view(download);
  // A download from another view, or from none, is passed on with an empty page address.
  const char* page = view == self->view_ ? webkit_web_view_get_uri(view) : nullptr;
  const auto destination = self->downloads_(text_of(suggested_name), text_of(page));
  if (!destination.ok()) {
    // Returning TRUE after the cancel keeps WebKit from choosing a destination itself.
    webkit_download_cancel(download);
    return TRUE;
  }
  // The destination is set as a URI, so the path is converted first. The conversion gives null for
  // a path that is not absolute, and the download is then cancelled.
  gchar* uri = g_filename_to_uri(destination.value().c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The name was free a moment ago; should a file appear there first, the download fails
  // rather than replace it.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

}  // namespace zul::linux_backend
