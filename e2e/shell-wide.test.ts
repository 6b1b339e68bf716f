import { mkdir, rm } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { Panel, type SeenRequest } from "@zul/test-support/panel";
import { REPO_ROOT } from "@zul/test-support/paths";
import {
  dockedBox,
  NORMAL_WIDTH,
  ShellWindow,
  shellRequest,
  startShellStack,
  type ShellStack,
} from "@zul/test-support/shell-window";
import type { RunningSimulator } from "@zul/test-support/simulator";
import { waitFor } from "@zul/test-support/wait";
import { settledGeometry, type XServer } from "@zul/test-support/xserver";

// The wide modes in the real shell under Xvfb. Two oracles place the clicks: one at the normal
// width for the way in, one at the wide width for everything after the window has widened. The
// oracles are clients of the same simulator, so an action clicked in both happens twice; those
// that would move the layout (an approval raised or settled) are clicked in the shell alone.
const SCREEN = { width: 1280, height: 1200 };
const WIDE = 780;
/** Pictures of the window, kept after the run for whoever looks into it (git ignores build/). */
const PICTURES = path.join(REPO_ROOT, "build", "shots", "shell-wide");

let shellStack: ShellStack;
let x: XServer;
let simulator: RunningSimulator;
let narrow: Panel;
let wide: Panel;
let shellWindow: ShellWindow;

const docked = (width: number) => dockedBox(SCREEN, width);
const seenRequests = () => shellWindow.seenRequests();
const fromShell = (r: SeenRequest, method: string, pathname: string) => shellRequest(method, pathname)(r);

async function oracle(width: number): Promise<Panel> {
  const panel = await Panel.openOnline(shellStack.stack, { width, height: SCREEN.height });
  return panel;
}

beforeAll(async () => {
  await rm(PICTURES, { recursive: true, force: true });
  await mkdir(PICTURES, { recursive: true });
  shellStack = await startShellStack(SCREEN, PICTURES);
  ({ x, simulator, window: shellWindow } = shellStack);
  narrow = await oracle(NORMAL_WIDTH);
  wide = await oracle(WIDE);
  await wide.goTo("workspace");
  await wide.mode("Code");
}, 120_000);

afterAll(async () => {
  await shellStack?.stop();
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
