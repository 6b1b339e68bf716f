import { mkdir, rm } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, test } from "vitest";
import type { Locator } from "playwright-core";
import { Panel, type SeenRequest } from "./support/panel.js";
import { REPO_ROOT } from "./support/paths.js";
import { expectInSightInShell } from "./support/shell-sight.js";
import { NORMAL_WIDTH, startShellStack, type ShellStack, type ShellWindow } from "./support/shell-window.js";
import type { RunningSimulator } from "./support/simulator.js";
import { waitFor } from "./support/wait.js";
import { settledGeometry, type XServer } from "./support/xserver.js";

// What an action puts on screen is in sight in the real shell too (WebKitGTK under Xvfb), with
// the seeded approval's banner taking its part of the height: the directory's error line at the
// normal width, Web mode's results and errors (the chat's and the Freelancer's) at the wide width. Oracles (the same page in
// Chromium at the window's size, clients of the same simulator) place the clicks and say where
// each thing belongs; the shell's window must draw it there, above the places bar.
const SCREEN = { width: 1280, height: 760 };
const WIDE = 780;
/** Pictures of the window, kept after the run for whoever looks into it (git ignores build/). */
const PICTURES = path.join(REPO_ROOT, "build", "shots", "shell-layout");

let shellStack: ShellStack;
let x: XServer;
let simulator: RunningSimulator;
let narrow: Panel;
let wide: Panel;
let shellWindow: ShellWindow;

const docked = (width: number) => ({ x: SCREEN.width - width, y: 0, width, height: SCREEN.height });
const fromShell = (method: string, pathname: string) => (r: SeenRequest) =>
  r.origin === "zul://app" && r.method === method && r.path === pathname;
const fault = (method: string, pathname: string, status: number, detail: string) =>
  simulator.call("POST", "/_test/faults", { method, path: pathname, status, body: { detail } });
const clickBoth = (target: Locator, what: string, expected: (r: SeenRequest) => boolean) =>
  shellWindow.clickBoth(target, what, expected);

beforeAll(async () => {
  await rm(PICTURES, { recursive: true, force: true });
  await mkdir(PICTURES, { recursive: true });
  // The world's seeded approval stays first in the banner throughout: the actions below add
  // theirs behind it, so the banner keeps its height in the shell and both oracles.
  shellStack = await startShellStack(SCREEN, PICTURES, {}, { keepApprovals: true });
  ({ x, simulator, window: shellWindow } = shellStack);
  narrow = await Panel.openOnline(shellStack.stack, { width: NORMAL_WIDTH, height: SCREEN.height });
  wide = await Panel.openOnline(shellStack.stack, { width: WIDE, height: SCREEN.height });
  await wide.goTo("workspace");
  await wide.mode("Web");
  for (const oracle of [narrow, wide]) await oracle.page.locator(".approval").first().waitFor();
}, 120_000);

afterAll(async () => {
  await shellStack?.stop();
});

test("at the normal width with the banner up: the directory's error line is in sight, not under the places bar", async () => {
  const page = narrow.page;
  const before = (await shellWindow.seenRequests()).length;
  await shellWindow.chooseTab(page.locator("nav.places").getByRole("button", { name: "Chat", exact: true }));
  await page.locator(".dchatcard", { hasText: "Garden planning" }).waitFor();
  // The shell's directory has read its cards before the next read fails.
  await waitFor("the shell's directory read", async () =>
    (await shellWindow.seenRequests()).slice(before).some(fromShell("GET", "/api/chats/defaults")) ? true : undefined,
  );
  await fault("GET", "/api/chats/defaults", 503, "The chat list is being rebuilt.");
  await page.evaluate(() => window.dispatchEvent(new Event("zul:refresh")));
  await x.tool("xdotool", "key", "F5");
  await expectInSightInShell(shellWindow, page.getByText("The chat list is being rebuilt."), "the directory's error");
  await simulator.call("DELETE", "/_test/faults");
});

test("at the wide width with the banner up: Web mode's errors and results are in sight", async () => {
  // Into the workspace (its Chat mode, at the normal width), then its Web mode, which widens.
  const mark = narrow.page.locator("nav.places").getByRole("button", { name: "Open the ZUL workspace" });
  const at = await mark.boundingBox();
  if (!at) throw new Error("the places bar is not drawn");
  await mark.click();
  await shellWindow.click(Math.round(at.x + at.width / 2), Math.round(at.y + at.height / 2));
  const modes = narrow.page.locator("nav.modebar");
  await shellWindow.showsChosen(modes.getByRole("button", { name: "Chat", exact: true }));
  await shellWindow.clickUntil(
    modes.getByRole("button", { name: "Web", exact: true }),
    "the window at the wide width",
    async () => JSON.stringify(await settledGeometry(x, "ZUL", docked(WIDE), 1000)) === JSON.stringify(docked(WIDE)),
  );
  shellWindow.left = SCREEN.width - WIDE;
  const page = wide.page;

  await fault("POST", "/api/chat/fetch", 409, "No chat window is open — open the chat in your browser first.");
  const fetchButton = page.getByRole("button", { name: "Fetch from screen" });
  await clickBoth(fetchButton, "the failed fetch", fromShell("POST", "/api/chat/fetch"));
  await expectInSightInShell(
    shellWindow,
    page.getByText("No chat window is open — open the chat in your browser first."),
    "the fetch's error",
  );
  await simulator.call("DELETE", "/_test/faults");
  await clickBoth(fetchButton, "the chat", fromShell("POST", "/api/chat/fetch"));
  await expectInSightInShell(shellWindow, page.locator("[data-chat] > .row").first(), "the chat's head");
  await expectInSightInShell(shellWindow, page.locator("[data-chat] > .muted"), "the chat's read note");

  await clickBoth(
    page.getByRole("button", { name: "Draft reply" }),
    "a draft",
    (r) => r.origin === "zul://app" && r.path.endsWith("/draft"),
  );
  await page.getByRole("button", { name: "Rewrite" }).waitFor();
  await clickBoth(page.getByRole("button", { name: "Send…" }), "the send", fromShell("POST", "/api/chat/send"));
  await expectInSightInShell(
    shellWindow,
    page.getByText("Send requested — approve it in the banner."),
    "the send's note",
  );
});

test("at the wide width with the banner up: the Freelancer's submission note is in sight", async () => {
  const page = wide.page;
  await clickBoth(
    page.getByRole("button", { name: "Freelancer", exact: true }),
    "the Freelancer tab",
    fromShell("GET", "/api/freelancer/profile"),
  );
  await clickBoth(
    page.getByRole("button", { name: "Read project on screen" }),
    "the project",
    fromShell("POST", "/api/freelancer/project"),
  );
  await clickBoth(
    page.getByRole("button", { name: "Generate proposal" }),
    "a proposal",
    (r) => r.method === "POST" && r.path.endsWith("/proposal"),
  );
  await page.getByRole("button", { name: "Regenerate" }).waitFor();
  await clickBoth(
    page.getByRole("button", { name: "Submit…" }),
    "the submission",
    fromShell("POST", "/api/freelancer/submit"),
  );
  await expectInSightInShell(
    shellWindow,
    page.getByText("Submission requested — approve it in the banner."),
    "the submission's note",
  );
});
