import { spawn, type ChildProcess } from "node:child_process";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { SeenRequest } from "@zul/test-support/panel";
import { SHELL_BINARY } from "@zul/test-support/paths";
import { startSimulator, type RunningSimulator } from "@zul/test-support/simulator";
import { waitFor } from "@zul/test-support/wait";
import { settledGeometry, startXServer, stopChild, type XServer } from "@zul/test-support/xserver";

// Where the panel's controls sit on a 1280×800 screen: the panel is 460 wide at the right edge.
const SCREEN = { width: 1280, height: 800 };
const HANDLE = { x: 1276, y: 400 }; // the bar at the screen edge, vertically centred
const CHAT_PLACE = { x: 1133, y: 750 };
/** The second card of the directory's first row: the agent's standing chat. */
const AGENT_CARD = { x: 1158, y: 150 };
const COMPOSER = { x: 1040, y: 655 };

let x: XServer;
let simulator: RunningSimulator;
let shell: ChildProcess;

const requests = () => simulator.call<SeenRequest[]>("GET", "/_test/requests");
const click = (at: { x: number; y: number }) =>
  x.tool("xdotool", "mousemove", String(at.x), String(at.y), "click", "1");
/** The colour of one screen pixel as [red, green, blue]. */
async function pixel(at: { x: number; y: number }): Promise<number[]> {
  const described = await x.tool("import", "-window", "root", "-crop", `1x1+${at.x}+${at.y}`, "txt:-");
  return (/\((\d+),(\d+),(\d+)/.exec(described) ?? []).slice(1).map(Number);
}
/** A picture of the screen, kept for whoever looks into a failure. */
const snapshot = (name: string) => x.tool("import", "-window", "root", `/tmp/zul-shell-chat-${name}.png`);

beforeAll(async () => {
  x = await startXServer(SCREEN.width, SCREEN.height);
  simulator = await startSimulator();
  // Nothing waits for a decision, so no approval strip moves the directory down.
  await simulator.call("PUT", "/_test/world/approvals", []);
  shell = spawn(SHELL_BINARY, [], {
    env: { ...x.env, ZUL_PROJECT_ROOT: simulator.root, ZUL_ALLOW_CAPTURE: "1" },
    stdio: "ignore",
  });
  const collapsed = { x: SCREEN.width - 18, y: 0, width: 18, height: SCREEN.height };
  await settledGeometry(x, "ZUL", collapsed);
  // The page is up once it has reached the control plane with the token; a loaded machine
  // may take a while to start the browser view.
  await waitFor(
    "the page's first request",
    async () => ((await requests()).some((r) => r.authorised && r.path.startsWith("/api/")) ? true : undefined),
    60_000,
  );
}, 120_000);

afterAll(async () => {
  if (shell) await stopChild(shell);
  await simulator?.stop();
  await x?.stop();
});

test("in the real window: open a chat, send a message, and the reply reaches the page", async () => {
  await click(HANDLE);
  const expanded = { x: SCREEN.width - 460, y: 0, width: 460, height: SCREEN.height };
  expect(await settledGeometry(x, "ZUL", expanded)).toEqual(expanded);

  await click(CHAT_PLACE);
  await waitFor("the directory's cards", async () =>
    (await requests()).some((r) => r.path === "/api/chats/defaults") ? true : undefined,
  );
  // The agent's card is drawn in its blue once the cards have come.
  await waitFor("the agent's card on screen", async () => {
    const [red = 0, , blue = 0] = await pixel(AGENT_CARD);
    return blue - red > 60 ? true : undefined;
  });
  await snapshot("directory");
  await click(AGENT_CARD);
  await click(COMPOSER);
  await x.tool("xdotool", "type", "--delay", "20", "hello");
  await x.tool("xdotool", "key", "Return");
  const sent = await waitFor("the typed message", async () =>
    (await requests()).find((r) => r.method === "POST" && r.path === "/api/command"),
  );
  expect(sent).toMatchObject({
    origin: "zul://app",
    query: "conversation_id=conv-agent",
    body: { content: "hello", input_mode: "text" },
  });

  // The agent answers; the page reads the conversation again on the stream's news of it.
  await simulator.call("DELETE", "/_test/requests");
  await simulator.call("POST", "/_test/advance", { seconds: 4 });
  await waitFor("the page reading the reply", async () =>
    (await requests()).some((r) => r.path === "/api/conversations/conv-agent/messages") ? true : undefined,
  );
  await snapshot("reply");
});
