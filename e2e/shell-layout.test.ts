import { mkdir, rm } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, test } from "vitest";
import type { Locator } from "playwright-core";
import { Panel, type SeenRequest } from "@zul/test-support/panel";
import { REPO_ROOT } from "@zul/test-support/paths";
import { expectInSightInShell } from "@zul/test-support/shell-sight";
import {
  dockedBox,
  NORMAL_WIDTH,
  shellRequest,
  startShellStack,
  type ShellStack,
  type ShellWindow,
} from "@zul/test-support/shell-window";
import type { RunningSimulator } from "@zul/test-support/simulator";
import { waitFor } from "@zul/test-support/wait";
import { settledGeometry, type XServer } from "@zul/test-support/xserver";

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

const docked = (width: number) => dockedBox(SCREEN, width);
const fromShell = shellRequest;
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
  await page.locator(".dir-card", { hasText: "Garden planning" }).waitFor();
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
  // The project's card pushes the proposal below the places bar: both views go to their end
  // (the oracle at once, the shell by the wheel once it shows the card), then the proposal is typed.
  const proposal = page.getByRole("textbox", { name: "Proposal" });
  const submit = page.getByRole("button", { name: "Submit…" });
  const [cx, cy] = await shellWindow.centre(page.getByRole("textbox", { name: "Instruction" }), "the view");
  await proposal.evaluate((element) => {
    for (let box = element.parentElement; box; box = box.parentElement) box.scrollTop = box.scrollHeight;
  });
  for (let turn = 0; ; turn++) {
    await x.tool("xdotool", "mousemove", String(shellWindow.left + cx), String(cy), "click", "--repeat", "20", "5");
    const seen = await expectInSightInShell(shellWindow, submit, "the proposal's buttons");
    if (Math.abs(seen.offset) <= 2) break;
    if (turn === 4) throw new Error(`the shell's view stands ${seen.offset} px from the oracle's at its end`);
  }
  const words = "Two milestones, fixed price.";
  await proposal.fill(words);
  // Its lower part: the upper one is scrolled away under the tabs.
  const box = await proposal.boundingBox();
  if (!box) throw new Error("the proposal box is not drawn");
  await shellWindow.click(Math.round(box.x + box.width / 2), Math.round(box.y + box.height - 20));
  await x.tool("xdotool", "type", "--delay", "20", words);
  await clickBoth(submit, "the submission", fromShell("POST", "/api/freelancer/submit"));
  await expectInSightInShell(
    shellWindow,
    page.getByText("Submission requested — approve it in the banner."),
    "the submission's note",
  );
});
