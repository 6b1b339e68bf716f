#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace zul::linux_backend {

// Takes one bridge message from the page at `page_url`; answers the reply text, or nothing.
using BridgeHandler = std::function<std::optional<std::string>(std::string_view message, std::string_view page_url)>;

// Where a download of the page at `page_url` is saved (a file path), or why it is not.
using DownloadHandler =
    std::function<Result<std::filesystem::path>(std::string_view suggested_name, std::string_view page_url)>;

// Sets two of WebKit's switches for the web and network processes it starts (a value the user
// gave stands):
// - the system's allocator: WebKit's own (libpas) keeps waking in each process to hand memory
//   back, and for one small page that waking was about a third of the panel's idle cost; the
//   system's also keeps a little less memory. Its caged heaps, a hardening against hostile
//   scripts, go with it.
// - no JIT compiler for scripts: the page's work is bounded and small, so the interpreter's
//   slower pace costs it a few milliseconds at most, while the compiler's code and data cost the
//   web process about 6 MiB. A JIT compiler is also where hostile scripts find most of their
//   holds, which offsets the caged heaps given up.
// The view runs only the page built into the shell. Called before any thread starts, after the
// start environment is kept: the programs the shell starts are not told.
void set_webkit_process_switches();

// The WebKitGTK view that shows the embedded page from zul://app/ and carries the bridge.
// What the page may do (navigate, open windows, use devices, save files) the core decides.
class PanelWebView {
 public:
  PanelWebView(GtkWindow* window, const std::filesystem::path& data_folder, BridgeHandler bridge,
               DownloadHandler downloads);
  PanelWebView(const PanelWebView&) = delete;
  PanelWebView& operator=(const PanelWebView&) = delete;

  // Delivers a shell event to the page's listeners; lost when the page is not listening yet.
  void emit(const std::string& event, const nlohmann::json& payload);

 private:
  static void serve_page_file(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer self);

  WebKitWebView* view_ = nullptr;
  BridgeHandler bridge_;
  DownloadHandler downloads_;
};

}  // namespace zul::linux_backend
