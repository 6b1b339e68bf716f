#pragma once

namespace zul::linux_backend {

// Injected before the page's own scripts, in the app origin only. It defines the bridge
// object and a private emitter through which the shell delivers events.
inline constexpr const char* BRIDGE_SCRIPT = R"JS((() => {
  if (location.protocol !== "zul:" || location.host !== "app") return;
  const channel = window.webkit.messageHandlers.zul;
  const post = (message) => channel.postMessage(JSON.stringify(message));
  const listeners = new Map();
  const asText = (error) => (typeof error === "string" ? error : (error && error.message) || String(error));
  const shell = {
    invoke(name, args) {
      return post({ kind: "invoke", name: String(name), args: args === undefined ? {} : args }).then(
        (reply) => JSON.parse(reply),
        (error) => Promise.reject(asText(error)),
      );
    },
    listen(event, handler) {
      const key = String(event);
      if (!listeners.has(key)) listeners.set(key, new Set());
      listeners.get(key).add(handler);
      return () => listeners.get(key).delete(handler);
    },
    startResizeDrag(direction) {
      post({ kind: "resize", direction: String(direction) }).catch(() => undefined);
    },
  };
  Object.defineProperty(window, "__ZUL_SHELL__", { value: Object.freeze(shell) });
  Object.defineProperty(window, "__ZUL_SHELL_EMIT__", {
    value: (event, payload) => {
      for (const handler of [...(listeners.get(event) || [])]) {
        try { handler(payload); } catch (error) { console.error(error); }
      }
    },
  });
})();)JS";

}  // namespace zul::linux_backend
