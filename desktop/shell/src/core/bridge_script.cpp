/*
 * Assembles the script that gives the page its side of the bridge, as one function called at once.
 * The transport part defines `send`; the body keeps each call in `pending` under a growing id
 * until `settle` removes it and resolves or rejects its promise. Where `send` returns a promise,
 * `post` settles the call with the id it already knows; where it returns undefined, the message
 * listener passes the reply, with its own id, to `settle`. Shell events enter through the emitter,
 * which calls the handlers kept under the event's name.
 */
#include "core/bridge_script.h"

#include <nlohmann/json.hpp>

namespace zul {
namespace {

// Defines `send(text)` → promise of the reply text, or undefined where replies come as
// messages that `settle` takes.
constexpr std::string_view REPLY_PROMISE = R"JS(
  const channel = window.webkit.messageHandlers.zul;
  const send = (text) => channel.postMessage(text);
)JS";

// `settle` is declared further down, in the body, but function declarations are hoisted within the
// shared function, so the listener can name it here. The braces around the post make `send` return
// undefined, which tells `post` not to wait for a promise. The reply must arrive as an object:
// `settle` looks up `reply.id`, and a plain text has none, so its call would stay pending.
constexpr std::string_view POSTED_MESSAGES = R"JS(
  const channel = window.chrome.webview;
  channel.addEventListener("message", (event) => settle(event.data));
  const send = (text) => { channel.postMessage(text); };
)JS";

// The origin check, then the transport, then this.
constexpr std::string_view BRIDGE_BODY = R"JS(
  const pending = new Map();
  const listeners = new Map();
  let lastId = 0;
  const UNSENDABLE = "the arguments cannot be sent to the shell: they hold a cycle, a BigInt or another value JSON cannot carry";
  // Half of a character: JSON writes it as an escape that no UTF-8 reader (the shell's) accepts,
  // so the message would come back unread and unmatched to its call.
  const HALF_CHARACTER = "the arguments cannot be sent to the shell: a text in them holds half of a character (a lone surrogate)";
  const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  const wholeCharacters = (key, value) => {
    if (LONE_SURROGATE.test(key) || (typeof value === "string" && LONE_SURROGATE.test(value))) throw HALF_CHARACTER;
    return value;
  };
  const asText = (error) => {
    try { return typeof error === "string" ? error : (error && error.message) || String(error); }
    catch { return "the shell did not answer"; }
  };
  function settle(reply) {
    const call = reply && pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(asText(reply.error));
  }
  // Sends one message text; a reply promise, where the engine gives one, settles call `id`,
  // also when the shell could not read the message and so could not name the call.
  const post = (text, id) => {
    const sent = send(text);
    if (sent === undefined) return;
    sent.then(
      (reply) => {
        let answer;
        try { answer = JSON.parse(reply); } catch (error) { answer = { ok: false, error }; }
        if (answer === null || typeof answer !== "object") answer = { ok: false, error: "the shell did not answer" };
        settle({ ok: answer.ok, value: answer.value, error: answer.error, id });
      },
      (error) => settle({ id, ok: false, error }),
    );
  };
  const shell = {
    invoke(name, args) {
      return new Promise((resolve, reject) => {
        let command = "?";
        let text;
        const id = ++lastId;
        try {
          command = String(name);
          const message = { kind: "invoke", id, name: command, args: args === undefined ? {} : args };
          text = JSON.stringify(message, wholeCharacters);
        } catch (error) {
          // Cycles, BigInt, half characters and the like: the call fails as a promise, never as a throw.
          reject("command " + command + ": " + (error === HALF_CHARACTER ? HALF_CHARACTER : UNSENDABLE));
          return;
        }
        pending.set(id, { resolve, reject });
        try { post(text, id); } catch (error) { settle({ id, ok: false, error }); }
      });
    },
    listen(event, handler) {
      const key = String(event);
      if (!listeners.has(key)) listeners.set(key, new Set());
      listeners.get(key).add(handler);
      return () => listeners.get(key).delete(handler);
    },
    startResizeDrag(direction) {
      try { post(JSON.stringify({ kind: "resize", direction: String(direction) })); } catch { /* no drag */ }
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
)JS";

}  // namespace

std::string bridge_script(std::string_view app_origin, BridgeTransport transport) {
  // Dumped as JSON, the origin becomes a quoted and escaped JavaScript string. This dump is strict
  // and throws on text that is not UTF-8.
  const std::string origin = nlohmann::json(std::string(app_origin)).dump();
  // `location.protocol` already ends in a colon, so protocol, two slashes and host make up the
  // whole origin. An origin given with a trailing slash would never match, and the script would
  // then define nothing. The early return is legal only because the script is wrapped in a
  // function.
  std::string script = "(() => {\n  if (location.protocol + \"//\" + location.host !== " + origin + ") return;";
  // The body uses nothing but `send` from the transport, so another transport has to supply that
  // name and, if it returns no promise, feed `settle` itself.
  script += transport == BridgeTransport::reply_promise ? REPLY_PROMISE : POSTED_MESSAGES;
  script += BRIDGE_BODY;
  script += "})();\n";
  return script;
}

}  // namespace zul
