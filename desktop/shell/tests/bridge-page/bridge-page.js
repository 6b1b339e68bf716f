/* global window, document, fetch, setTimeout, location, Blob, URL, navigator, Notification */
// A stand-in panel page for the shell's X tests. It takes calls from the test's listener on
// 127.0.0.1:8765, runs them through the real bridge and posts every answer back; it answers
// the toggle event the way the panel frame does (collapsed ↔ expanded through set_mode).
const listener = "http://127.0.0.1:8765";
const shell = window.__ZUL_SHELL__;

// text/plain keeps the requests simple: no CORS preflight.
const post = (path, body) =>
  fetch(listener + path, { method: "POST", headers: { "Content-Type": "text/plain" }, body: JSON.stringify(body) });

// Tries to leave the app origin: the shell must refuse both, so the listener never sees them.
function tryToEscape() {
  location.href = listener + "/escape";
  window.open(listener + "/popup");
  return "tried";
}

// Arguments no JSON text can hold: built here, since the listener's calls arrive as JSON.
function unusualArgs(kind) {
  if (kind === "cyclic") {
    const cyclic = { mode: "wide" };
    cyclic.self = cyclic;
    return cyclic;
  }
  return { mode: "wide", size: 10n };
}

// A message nested 100,000 deep, posted straight to the engine's channel as any script of the
// page could: JSON.stringify itself gives up long before such a depth.
async function postDeepMessage(call) {
  const args = '{"mode":' + "[".repeat(100000) + "]".repeat(100000) + "}";
  const text = `{"kind":"invoke","id":${call.id},"name":${JSON.stringify(call.name)},"args":${args}}`;
  const reply = JSON.parse(await window.webkit.messageHandlers.zul.postMessage(text));
  return reply.ok
    ? { id: call.id, ok: true, value: reply.value }
    : { id: call.id, ok: false, error: reply.error, errorType: typeof reply.error };
}

// Saves `content` as a file called `name`, the way the panel hands a fetched file to the view.
function download({ name, content }) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([content], { type: "text/plain" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  return "started";
}

// Asks the browser view for a capability the page must never get; answers "granted" or how it
// was refused. (The microphone, which the page may have, is recorded by the real page's tests.)
async function ask(kind) {
  const refusal = (error) => (error && error.name) || String(error);
  try {
    if (kind === "location")
      await new Promise((resolve, reject) =>
        navigator.geolocation.getCurrentPosition(resolve, (error) => reject({ name: `code ${error.code}` }), {
          timeout: 10000,
        }),
      );
    else if (kind === "notifications") return await Notification.requestPermission();
    return "granted";
  } catch (error) {
    return refusal(error);
  }
}

async function answer(call) {
  if (call.name === "(escape)") return { id: call.id, ok: true, value: tryToEscape() };
  if (call.name === "(download)") return { id: call.id, ok: true, value: download(call.args) };
  if (call.name === "(ask)") return { id: call.id, ok: true, value: await ask(call.args.kind) };
  if (call.unusual === "deep") return postDeepMessage(call);
  let pending;
  try {
    // A bridge that throws at once, instead of rejecting, is a fault of its own.
    if (call.unusual) pending = shell.invoke(call.name, unusualArgs(call.unusual));
    else pending = call.noArgs ? shell.invoke(call.name) : shell.invoke(call.name, call.args);
  } catch (error) {
    return { id: call.id, ok: false, error: String(error), errorType: "thrown at once" };
  }
  try {
    const value = await pending;
    return { id: call.id, ok: true, value: value === undefined ? "(undefined)" : value };
  } catch (error) {
    return { id: call.id, ok: false, error, errorType: typeof error };
  }
}

async function serveCalls() {
  for (;;) {
    try {
      const response = await fetch(listener + "/next");
      if (response.status === 200) await post("/answer", await answer(await response.json()));
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

let open = false;
shell.listen("zul://toggle", async (payload) => {
  open = !open;
  await post("/event", { event: "zul://toggle", payload, open });
  await shell.invoke("set_mode", { mode: open ? "expanded" : "collapsed" });
});

// An opaque page, so that a screenshot shows the open panel's extent (the Wayland tests).
document.documentElement.style.background = "rgb(250, 250, 250)";

// Where the keyboard is, for the focus tests of compositors no tool can ask (Wayland).
window.addEventListener("focus", () => post("/event", { event: "focus" }));
window.addEventListener("blur", () => post("/event", { event: "blur" }));
window.addEventListener("keydown", (event) => post("/event", { event: "key", key: event.key }));

window.addEventListener("load", () => {
  post("/event", { event: "load", origin: location.origin, bridge: typeof shell }).finally(serveCalls);
});
