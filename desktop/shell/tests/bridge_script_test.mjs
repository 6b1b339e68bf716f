/* global process */
// Runs the injected bridge script, as the shell generates it for each engine, against a fake
// engine: calls settle by their ids, failures are texts, nothing throws synchronously.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import test from "node:test";
import vm from "node:vm";

const printer = process.argv[2];
const UNSENDABLE =
  "the arguments cannot be sent to the shell: they hold a cycle, a BigInt or another value JSON cannot carry";
const HALF_CHARACTER =
  "the arguments cannot be sent to the shell: a text in them holds half of a character (a lone surrogate)";
const script = (transport, origin) => execFileSync(printer, [transport, origin], { encoding: "utf8" });

// A page with the script injected; `sent` holds the decoded messages, `answer` replies to one.
function page(transport, { protocol = "zul:", host = "app", origin = "zul://app" } = {}) {
  const sent = [];
  const waiting = new Map();
  const window = { location: { protocol, host }, console: { error() {} } };
  let deliver;
  if (transport === "reply_promise") {
    window.webkit = {
      messageHandlers: {
        zul: {
          postMessage(text) {
            const message = JSON.parse(text);
            sent.push(message);
            return new Promise((resolve, reject) => waiting.set(message.id, { resolve, reject }));
          },
        },
      },
    };
    deliver = (reply) => waiting.get(reply.id).resolve(JSON.stringify(reply));
  } else {
    const handlers = [];
    window.chrome = {
      webview: {
        postMessage: (text) => sent.push(JSON.parse(text)),
        addEventListener: (type, handler) => type === "message" && handlers.push(handler),
      },
    };
    deliver = (reply) => handlers.forEach((handler) => handler({ data: reply }));
  }
  window.window = window;
  vm.createContext(window);
  vm.runInContext(script(transport, origin), window);
  return { window, sent, deliver, waiting, shell: window.__ZUL_SHELL__ };
}

for (const transport of ["reply_promise", "posted_messages"]) {
  test(`${transport}: replies settle the call with their id, in any order`, async () => {
    const { shell, sent, deliver } = page(transport);
    const first = shell.invoke("load_accent");
    const second = shell.invoke("set_mode", { mode: "wide" });
    assert.deepEqual(sent, [
      { kind: "invoke", id: 1, name: "load_accent", args: {} },
      { kind: "invoke", id: 2, name: "set_mode", args: { mode: "wide" } },
    ]);
    deliver({ id: 2, ok: false, error: "no monitor\u0000!" });
    deliver({ id: 1, ok: true, value: "teal" });
    deliver({ id: 1, ok: true, value: "late duplicate" });
    assert.equal(await first, "teal");
    await assert.rejects(second, (error) => error === "no monitor\u0000!");
  });

  test(`${transport}: arguments JSON cannot carry reject the call instead of throwing`, async () => {
    const { shell, sent } = page(transport);
    const cyclic = {};
    cyclic.self = cyclic;
    for (const args of [cyclic, { n: 1n }]) {
      let call;
      assert.doesNotThrow(() => {
        call = shell.invoke("set_mode", args);
      });
      await assert.rejects(call, (error) => error === `command set_mode: ${UNSENDABLE}`);
    }
    const named = {
      toString: () => {
        throw new Error("no name");
      },
    };
    await assert.rejects(shell.invoke(named), (error) => error === `command ?: ${UNSENDABLE}`);
    assert.deepEqual(sent, []);
  });

  test(`${transport}: half a character in a name, a key or a value rejects the call, nothing is sent`, async () => {
    const { shell, sent } = page(transport);
    const cases = [
      ["save_accent", { accent: "\ud800" }],
      ["save_accent", { accent: "teal\udfff" }],
      ["save_accent", { ["k\udbff"]: "teal" }],
      ["save_accent", { nested: [{ accent: "\udc00x" }] }],
      ["save_\ud800", {}],
    ];
    for (const [name, args] of cases) {
      await assert.rejects(shell.invoke(name, args), (error) => error === `command ${name}: ${HALF_CHARACTER}`);
    }
    assert.deepEqual(sent, []);
    // Whole characters outside the basic plane go as they are.
    void shell.invoke("save_accent", { accent: "teal 😀" });
    assert.deepEqual(sent, [
      { kind: "invoke", id: cases.length + 1, name: "save_accent", args: { accent: "teal 😀" } },
    ]);
  });

  test(`${transport}: events reach every listener until it stops listening`, () => {
    const { window, shell } = page(transport);
    const seen = [];
    shell.listen("zul://toggle", () => {
      throw new Error("one broken listener");
    });
    const stop = shell.listen("zul://toggle", (payload) => seen.push(payload));
    window.__ZUL_SHELL_EMIT__("zul://toggle", null);
    stop();
    window.__ZUL_SHELL_EMIT__("zul://toggle", null);
    assert.deepEqual(seen, [null]);
  });

  test(`${transport}: a resize drag is a message without an id`, () => {
    const { shell, sent } = page(transport);
    shell.startResizeDrag("SouthWest");
    assert.deepEqual(sent, [{ kind: "resize", direction: "SouthWest" }]);
  });

  test(`${transport}: only the app origin gets the bridge, and nobody can replace it`, () => {
    assert.equal(page(transport, { protocol: "https:", host: "example.com" }).window.__ZUL_SHELL__, undefined);
    assert.equal(page(transport, { host: "app.evil" }).window.__ZUL_SHELL__, undefined);
    const windows = page(transport, { protocol: "https:", host: "zul.localhost", origin: "https://zul.localhost" });
    assert.equal(typeof windows.shell.invoke, "function");
    const { window, shell } = page(transport);
    assert.throws(() => {
      "use strict";
      window.__ZUL_SHELL__ = {};
    });
    assert.equal(window.__ZUL_SHELL__, shell);
    assert.ok(Object.isFrozen(shell));
  });
}

test("reply_promise: an engine failure rejects the call with its text", async () => {
  const { shell, waiting } = page("reply_promise");
  const call = shell.invoke("local_token");
  waiting.get(1).reject(new Error("the view went away"));
  await assert.rejects(call, (error) => error === "the view went away");
});

test("reply_promise: a reply the shell could not match to the call still settles it", async () => {
  const { shell, waiting } = page("reply_promise");
  const unread = shell.invoke("save_accent", { accent: "teal" });
  const garbled = shell.invoke("load_accent");
  // What the shell answers to a message it cannot read: no id to match.
  waiting.get(1).resolve(JSON.stringify({ id: null, ok: false, error: "malformed bridge message: not JSON" }));
  waiting.get(2).resolve("not json");
  await assert.rejects(unread, (error) => error === "malformed bridge message: not JSON");
  await assert.rejects(garbled, (error) => typeof error === "string" && error.length > 0);
});
