#pragma once

#include <string>
#include <string_view>

namespace zul {

// How the page's messages reach the shell and its replies come back.
enum class BridgeTransport {
  // WebKit: a script message handler whose post answers a promise of the reply text.
  reply_promise,
  // WebView2: messages both ways; replies are matched to their calls by id.
  posted_messages,
};

// The script injected before the page's own, in the app origin only: it defines
// `window.__ZUL_SHELL__` (`invoke`, `listen`, `startResizeDrag`) over the bridge protocol and
// the emitter through which the shell delivers events. One source for every engine; only the
// few lines that reach the engine differ.
std::string bridge_script(std::string_view app_origin, BridgeTransport transport);

}  // namespace zul
