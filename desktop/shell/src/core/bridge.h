#pragma once

// The one protocol between the page's injected script and the shell, whatever the web engine.
// The page posts a JSON text per message; the shell answers an invoke with one reply text
// {"id", "ok", "value" | "error"} and never answers a resize drag. Engines with a reply promise
// (WebKit) hand the reply back through it; engines without one (WebView2) post it back, and
// the script matches it to its call by the id.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "core/policy.h"

namespace zul {

// Arguments nested deeper than this are refused before anything is copied.
inline constexpr int ARGUMENT_DEPTH_LIMIT = 32;

// One message of the page, decoded.
// JSON values free their children with a stack of their own, which may allocate.
struct BridgeMessage {  // NOLINT(bugprone-exception-escape)
  enum class Kind { invoke, resize, malformed };
  Kind kind = Kind::malformed;
  nlohmann::json id;        // the call's id (whole number or text); null when absent or anything else
  std::string name;         // the command name, or the resize direction
  std::string error;        // why the message cannot run: malformed, or arguments too deep
  nlohmann::json document;  // the whole message, which `args()` refers into

  // The arguments as sent (null when absent); a reference, never a copy.
  [[nodiscard]] const nlohmann::json& args() const;
};

BridgeMessage decode_bridge_message(std::string_view text);

// The reply text for call `id`. Never throws: text that is not UTF-8 is replaced, not refused.
std::string encode_reply(const nlohmann::json& id, const CommandReply& reply);

// The shell's end of the bridge: decodes, checks the sender, runs, answers.
class Bridge {
 public:
  Bridge(std::string_view app_origin, const ShellServices& services) : app_origin_(app_origin), services_(services) {}

  // Handles one message from the page at `page_url`; answers the reply text, or nothing for a
  // resize drag and for every call once the application is quitting (the page goes with it).
  std::optional<std::string> handle(std::string_view message, std::string_view page_url);

 private:
  std::string app_origin_;
  ShellServices services_;
  bool quitting_ = false;
};

// The script that delivers a shell event to the page's listeners.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace zul
