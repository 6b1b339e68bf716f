import { spawn, type ChildProcess } from "node:child_process";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium } from "./support/browser.js";
import { Panel, type SeenRequest, type Stack } from "./support/panel.js";
import { REPO_ROOT, SHELL_BINARY } from "./support/paths.js";
import { ShellWindow } from "./support/shell-window.js";
import { servePage, type PageServer } from "./support/static-server.js";
import { startSimulator, type RunningSimulator } from "./support/simulator.js";
import { waitFor } from "./support/wait.js";
import { settledGeometry, startXServer, stopChild, type XServer } from "./support/xserver.js";

// The wide modes in the real shell under Xvfb. Two oracles place the clicks: one at the normal
// width for the way in, one at the wide width for everything after the window has widened. The
// oracles are clients of the same simulator, so an action clicked in both happens twice; those
// that would move the layout (an approval raised or settled) are clicked in the shell alone.
const SCREEN = { width: 1280, height: 1200 };
const NORMAL = 460;
const WIDE = 780;
/** Pictures of the window, kept after the run for whoever looks into it (git ignores build/). */
const PICTURES = path.join(REPO_ROOT, "build", "shots", "shell-wide");

let x: XServer;
let server: PageServer;
let simulator: RunningSimulator;
let browser: Browser;
let narrow: Panel;
let wide: Panel;
let shell: ChildProcess;
let home: string;
let shellWindow: ShellWindow;

const docked = (width: number) => ({ x: SCREEN.width - width, y: 0, width, height: SCREEN.height });
const seenRequests = () => simulator.call<SeenRequest[]>("GET", "/_test/requests");
const fromShell = (r: SeenRequest, method: string, pathname: string) =>
  r.origin === "zul://app" && r.method === method && r.path === pathname;

async function oracle(stack: Stack, width: number): Promise<Panel> {
  const panel = await Panel.open(stack, { width, height: SCREEN.height });
  await panel.openByHandle();
  await panel.waitOnline();
  return panel;
}

beforeAll(async () => {
  x = await startXServer(SCREEN.width, SCREEN.height);
  server = await servePage();
  simulator = await startSimulator({ testOrigin: server.origin });
  await simulator.call("PUT", "/_test/world/approvals", []);
  browser = await launchChromium();
  home = await mkdtemp(path.join(os.tmpdir(), "zul-home-"));
  shell = spawn(SHELL_BINARY, [], {
    env: { ...x.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"), ZUL_PROJECT_ROOT: simulator.root },
    stdio: "ignore",
  });
  const stack: Stack = { server, simulator, browser, stop: async () => undefined };
  narrow = await oracle(stack, NORMAL);
  wide = await oracle(stack, WIDE);
  await wide.goTo("workspace");
  await wide.mode("Code");
  await settledGeometry(x, "ZUL", docked(18));
  await waitFor(
    "the shell's page at work",
    async () => ((await seenRequests()).some((r) => r.origin === "zul://app" && r.authorised) ? true : undefined),
    60_000,
  );
  await x.tool("xdotool", "mousemove", String(SCREEN.width - 9), "400", "click", "1");
  await settledGeometry(x, "ZUL", docked(NORMAL));
  await rm(PICTURES, { recursive: true, force: true });
  await mkdir(PICTURES, { recursive: true });
  shellWindow = new ShellWindow(x, simulator, SCREEN.height, PICTURES, SCREEN.width - NORMAL);
}, 120_000);

afterAll(async () => {
  if (shell) await stopChild(shell);
  await browser?.close();
  await simulator?.stop();
  await server?.close();
  await x?.stop();
  if (home) await rm(home, { recursive: true, force: true });
});

test("Code mode in the real window: it widens, shows a diff, and sends a task for Claude", async () => {
  await shellWindow.clickUntil(
    narrow.page.getByRole("button", { name: "Open code" }),
    "the window at the wide width",
    async () => JSON.stringify(await settledGeometry(x, "ZUL", docked(WIDE), 1000)) === JSON.stringify(docked(WIDE)),
  );
  shellWindow.left = SCREEN.width - WIDE;
  const page = wide.page;
  await shellWindow.clickBoth(page.getByRole("button", { name: "Show diff" }), "the diff", (r) =>
    fromShell(r, "GET", "/api/workspaces/ws-billing/git/diff"),
  );
  await shellWindow.picture("code");

  const prompt = page.getByPlaceholder("Ask Claude about billing…");
  await prompt.fill("Explain the exporter");
  const [px, py] = await shellWindow.centre(prompt, "the task box");
  await shellWindow.click(px, py);
  await x.tool("xdotool", "type", "--delay", "20", "Explain the exporter");
  await shellWindow.clickBoth(page.getByRole("button", { name: "Ask Claude" }), "the task", (r) =>
    fromShell(r, "POST", "/api/claude/tasks"),
  );
  const asked = (await seenRequests()).filter((r) => fromShell(r, "POST", "/api/claude/tasks"));
  expect(asked.map((r) => r.body)).toEqual([
    { workspace: "ws-billing", prompt: "Explain the exporter", mode: "INVESTIGATE" },
  ]);
});

test("Web mode in the real window: read a chat, draft, send, and approve the send in the strip", async () => {
  const page = wide.page;
  await shellWindow.chooseTab(page.locator("nav.modebar").getByRole("button", { name: "Web", exact: true }));
  // Still wide: Web is a wide mode too.
  expect(await settledGeometry(x, "ZUL", docked(WIDE))).toEqual(docked(WIDE));
  await shellWindow.clickBoth(page.getByRole("button", { name: "Fetch from screen" }), "the chat", (r) =>
    fromShell(r, "POST", "/api/chat/fetch"),
  );
  await page.locator("[data-chat]").waitFor();
  await shellWindow.clickBoth(
    page.getByRole("button", { name: "Draft reply" }),
    "a draft",
    (r) => r.origin === "zul://app" && r.path.endsWith("/draft"),
  );
  await page.getByRole("button", { name: "Rewrite" }).waitFor();
  const draft = await page.getByRole("textbox", { name: "Draft" }).inputValue();
  const sendsBefore = (await seenRequests()).length;
  await shellWindow.clickBoth(
    page.getByRole("button", { name: "Send…" }),
    "the send",
    (r) => fromShell(r, "POST", "/api/chat/send"),
    false,
  );
  const sent = (await seenRequests()).slice(sendsBefore).find((r) => fromShell(r, "POST", "/api/chat/send"));
  expect(sent?.body).toMatchObject({ text: draft });
  // The shell's page read the approvals again after its send, so its strip shows one.
  await waitFor("the shell's page reading the approvals", async () =>
    (await seenRequests()).slice(sendsBefore).some((r) => fromShell(r, "GET", "/api/approvals")) ? true : undefined,
  );
  await shellWindow.picture("web");
  await shellWindow.clickBoth(
    page.locator(".approval").first().getByRole("button", { name: "Approve" }),
    "the approval",
    (r) => r.origin === "zul://app" && r.method === "POST" && r.path.startsWith("/api/approvals/"),
    false,
  );
  await simulator.call("POST", "/_test/advance", { seconds: 4 });
  const world = await simulator.call<{ web_chat: { messages: { direction: string; text: string }[] } }>(
    "GET",
    "/_test/world",
  );
  expect(world.web_chat.messages.at(-1)).toMatchObject({ direction: "out", text: draft });
});
