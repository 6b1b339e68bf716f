import { spawn, type ChildProcess } from "node:child_process";
import { mkdir, mkdtemp, open, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium } from "@zul/test-support/browser";
import { Panel, type SeenRequest } from "@zul/test-support/panel";
import { REPO_ROOT, SHELL_BINARY } from "@zul/test-support/paths";
import { NORMAL_WIDTH, ShellWindow } from "@zul/test-support/shell-window";
import { startSimulator, type RunningSimulator } from "@zul/test-support/simulator";
import { servePage, type PageServer } from "@zul/test-support/static-server";
import { drawnColumns, startSway, tail, type Sway } from "@zul/test-support/sway";
import { waitFor } from "@zul/test-support/wait";
import { stopChild } from "@zul/test-support/xserver";

// The real shell on a Wayland desktop: a headless sway, where the panel is a layer-shell surface
// and the desktop's shortcut runs `zul-desktop --toggle`. What the window shows is read from grim's
// pictures; clicks come from a virtual pointer, placed by the page laid out in Chromium (the oracle).
const SCREEN = { width: 1280, height: 800 };
const MIDDLE = SCREEN.height / 2; // the handle's row
const TOP = 20; // a row only the open panel reaches
const LOW = SCREEN.height - 100; // a row of the open panel's full width, clear of the pointer
const PICTURES = path.join(REPO_ROOT, "build", "shots", "shell-sway");

let sway: Sway;
let server: PageServer;
let simulator: RunningSimulator;
let browser: Browser;
let home: string;
let shell: ChildProcess;
let said: string;
let oracle: Panel;
let shellWindow: ShellWindow;

/** Starts the shell once more with `args`, as a desktop's shortcut would, and answers its exit status. */
async function shellCommand(...args: string[]): Promise<number | null> {
  const child = spawn(SHELL_BINARY, args, { env: shellEnv(), stdio: "ignore" });
  return new Promise((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => resolve(code));
  });
}

function shellEnv(): NodeJS.ProcessEnv {
  return { ...sway.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"), ZUL_PROJECT_ROOT: simulator.root };
}

/** Waits until `row` shows something drawn that `holds` accepts, naming the last count seen. */
async function drawn(row: number, holds: (columns: number) => boolean, what: string): Promise<number> {
  let last = -1;
  await waitFor(what, async () => {
    last = drawnColumns(await sway.screenshot(), row);
    return holds(last) ? true : undefined;
  }).catch(() => {
    throw new Error(`${what}: ${last} columns drawn at the right edge of row ${row}`);
  });
  return last;
}

async function isOpen(width: number): Promise<void> {
  await drawn(LOW, (columns) => columns === width, `the panel open ${width} wide`);
}

async function isCollapsed(): Promise<void> {
  await drawn(TOP, (columns) => columns === 0, "nothing drawn at the top of the edge");
  // The bar (and its glow) stays inside the 18-pixel handle at the output's edge.
  await drawn(MIDDLE, (columns) => columns > 0 && columns <= 18, "the handle at the right edge");
}

const fromShell = (r: SeenRequest, method: string, prefix: string) =>
  r.origin === "zul://app" && r.method === method && r.path.startsWith(prefix);

beforeAll(async () => {
  await rm(PICTURES, { recursive: true, force: true });
  await mkdir(PICTURES, { recursive: true });
  sway = await startSway(SCREEN.width, SCREEN.height);
  server = await servePage();
  simulator = await startSimulator({ testOrigin: server.origin });
  browser = await launchChromium();
  home = await mkdtemp(path.join(os.tmpdir(), "zul-home-"));
  said = path.join(home, "shell-stderr.log");
  const stderr = await open(said, "w");
  shell = spawn(SHELL_BINARY, [], { env: shellEnv(), stdio: ["ignore", "ignore", stderr.fd] });
  await stderr.close();
  shellWindow = new ShellWindow(sway.screen, simulator, SCREEN.height, PICTURES, SCREEN.width - NORMAL_WIDTH);
  await waitFor(
    "the shell's page at work",
    async () =>
      (await shellWindow.seenRequests()).some((r) => r.origin === "zul://app" && r.authorised) ? true : undefined,
    60_000,
  ).catch(async (error: Error) => {
    throw new Error(`${error.message}; the shell said: ${await tail(said)}`);
  });
  // The world's seeded approval waits in the banner, as it does in the shell's page.
  oracle = await Panel.openOnline(
    { server, simulator, browser, stop: async () => undefined },
    {
      width: NORMAL_WIDTH,
      height: SCREEN.height,
    },
  );
}, 120_000);

afterAll(async () => {
  if (shell) await stopChild(shell);
  await browser?.close();
  await simulator?.stop();
  await server?.close();
  await sway?.stop();
  if (home) await rm(home, { recursive: true, force: true });
});

test("docked by the compositor: the 18-pixel handle at the output's right edge, and the log says how", async () => {
  await isCollapsed();
  expect(await tail(said)).toContain("docked by the Wayland compositor's layer shell");
});

test("--toggle opens the real panel, an approval is approved from its banner, --toggle collapses it", async () => {
  expect(await shellCommand("--toggle")).toBe(0);
  await isOpen(NORMAL_WIDTH);
  await shellWindow.picture("open");
  const [waiting] = await simulator.call<{ id: string }[]>("GET", "/api/approvals");
  if (!waiting) throw new Error("the world has no approval waiting");
  // Clicked in the shell alone: the oracle's banner stays as it is, to aim by.
  await shellWindow.clickBoth(
    oracle.page.locator(".approval").first().getByRole("button", { name: "Approve" }),
    "the approval",
    (r) => fromShell(r, "POST", "/api/approvals/"),
    false,
  );
  const decided = (await shellWindow.seenRequests()).filter((r) => fromShell(r, "POST", "/api/approvals/"));
  expect(decided.map((r) => [r.path, r.body])).toEqual([
    [`/api/approvals/${waiting.id}`, expect.objectContaining({ approve: true })],
  ]);
  expect(await shellCommand("--toggle")).toBe(0);
  await isCollapsed();
  // Still one panel: both toggles went to the running one.
  expect(shell.exitCode).toBeNull();
});

test("the open panel takes the width its left edge is dragged to, wider and back", async () => {
  expect(await shellCommand("--toggle")).toBe(0);
  await isOpen(NORMAL_WIDTH);
  // A point of the west grip (the page's own, as the oracle lays it out), clear of anything above it.
  const grip = await oracle.page.evaluate(() => {
    const west = document.querySelector('[data-grip="West"]')?.getBoundingClientRect();
    if (!west) return undefined;
    const x = Math.round(west.left + west.width / 2);
    for (let y = Math.round(west.top + west.height / 2); y < west.bottom; y += 10) {
      if (document.elementFromPoint(x, y)?.getAttribute("data-grip") === "West") return [x, y];
    }
    return undefined;
  });
  if (!grip) throw new Error("the oracle shows no west grip");
  const [x, y] = grip;
  // The page starts the drag when its press reaches the shell, a moment after the button went
  // down; a drag let go of before that moves nothing, and the hand tries again.
  const dragTo = async (from: number, to: number): Promise<void> => {
    let last = -1;
    for (let attempt = 0; attempt < 5; attempt++) {
      await sway.move(from, y);
      await sway.press();
      await sway.move(from - 30, y);
      await sway.move(to, y);
      await sway.release();
      await sway.park();
      const settled = await waitFor(
        `the left edge at ${to}`,
        async () => {
          last = drawnColumns(await sway.screenshot(), LOW);
          return last === SCREEN.width - to ? true : undefined;
        },
        3000,
      ).catch(() => false);
      if (settled) return;
    }
    throw new Error(`the left edge dragged to ${to}: the panel is ${last} wide`);
  };
  await dragTo(SCREEN.width - NORMAL_WIDTH + x, SCREEN.width - 700);
  await dragTo(SCREEN.width - 700 + x, SCREEN.width - 520);
  // Let go, the edge stays where it was left.
  await isOpen(520);
  expect(await shellCommand("--toggle")).toBe(0);
  await isCollapsed();
});
