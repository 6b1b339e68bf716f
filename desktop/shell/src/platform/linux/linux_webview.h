#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/commands.h"

namespace zul::linux_backend {

// What the page may ask of the shell through the bridge.
struct BridgeHandlers {
  std::function<CommandReply(const std::string& name, const nlohmann::json& args)> invoke;
  std::function<void(const std::string& direction)> start_resize_drag;
  // True once a command ended the application: its call then gets no answer.
  std::function<bool()> quitting;
};

// The WebKitGTK view that shows the embedded page from zul://app/ and carries the bridge.
class PanelWebView {
 public:
  PanelWebView(GtkWindow* window, const std::filesystem::path& data_folder, BridgeHandlers handlers);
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

  WebKitWebView* view_ = nullptr;
  BridgeHandlers handlers_;
};

}  // namespace zul::linux_backend
