import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, open, readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import type { Browser, Locator } from "playwright-core";
import { launchChromium } from "./browser.js";
import type { SeenRequest, Stack } from "./panel.js";
import { SHELL_BINARY, X11_CLIENT } from "./paths.js";
import { servePage } from "./static-server.js";
import { startSimulator, type RunningSimulator } from "./simulator.js";
import { waitFor } from "./wait.js";
import { settledGeometry, startXServer, stopChild, type XServer } from "./xserver.js";

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The screen the real shell's window is on, as a test sees and touches it: X under Xvfb, or a
 * Wayland compositor. Points are the screen's pixels.
 */
export interface ShellScreen {
  click(x: number, y: number): Promise<void>;
  /** The colour at a point, as red, green and blue from 0 to 255. */
  colour(x: number, y: number): Promise<number[]>;
  /** Writes a PNG picture of the whole screen, or of `box`, to `file`. */
  picture(file: string, box?: Box): Promise<void>;
}

/** An X display's screen: xdotool clicks, ImageMagick reads the root window. */
export function xScreen(x: XServer): ShellScreen {
  return {
    async click(px, py) {
      await x.tool("xdotool", "mousemove", String(px), String(py), "click", "1");
    },
    async colour(px, py) {
      const crop = `x:root[1x1+${px}+${py}]`;
      const text = await x.tool(
        "convert",
        crop,
        "-format",
        "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]",
        "info:",
      );
      return text.trim().split(" ").map(Number);
    },
    async picture(file, box) {
      const args = ["-window", "root"];
      if (box) {
        const crop = `${Math.round(box.width)}x${Math.round(box.height)}+${Math.round(box.x)}+${Math.round(box.y)}`;
        args.push("-crop", crop);
      }
      await x.tool("import", ...args, file);
    },
  };
}

/**
 * The real shell's window, driven by clicks. Where to click is learned from the same page laid
 * out in Chromium at the window's size (the oracle): both draw the same document with the same
 * fonts. `left` is where the window's left edge is on the screen now.
 */
export class ShellWindow {
  constructor(
    private readonly screen: ShellScreen,
    private readonly simulator: RunningSimulator,
    private readonly screenHeight: number,
    /** Where pictures go (a folder of the test's own). */
    private readonly folder: string,
    public left: number,
  ) {}

  seenRequests(): Promise<SeenRequest[]> {
    return this.simulator.call<SeenRequest[]>("GET", "/_test/requests");
  }

  /** Clicks at a point of the window. */
  async click(cx: number, cy: number): Promise<void> {
    await this.screen.click(this.left + cx, cy);
  }

  /** The centre of `target` in the oracle, which must be in sight in both. */
  async centre(target: Locator, what: string): Promise<[number, number]> {
    await target.waitFor();
    const box = await target.boundingBox();
    if (!box || box.y + box.height > this.screenHeight - 100) throw new Error(`${what} is not in sight`);
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  }

  /**
   * Clicks `target` in the oracle, then at the same place in the shell's window until `done`
   * holds. The shell draws on its own time, so a click can come before what it aims at is there;
   * the callers pick targets where clicking again is harmless. An action that changes what both
   * show (one that raises or settles an approval moves everything below the strip) is clicked in
   * the shell alone (`inOracle` false): the oracle then follows the shell's action.
   */
  async clickUntil(target: Locator, what: string, done: () => Promise<boolean>, inOracle = true): Promise<void> {
    const [cx, cy] = await this.centre(target, what);
    if (inOracle) await target.click();
    for (let attempt = 0; attempt < 5; attempt++) {
      await this.click(cx, cy);
      if (await waitFor(what, async () => ((await done()) ? true : undefined), 3000).catch(() => false)) return;
    }
    throw new Error(`the shell never showed ${what}`);
  }

  /** As `clickUntil`, done once the shell's page (origin zul://app) makes a request that `expected` accepts. */
  async clickBoth(
    target: Locator,
    what: string,
    expected: (request: SeenRequest) => boolean,
    inOracle = true,
  ): Promise<void> {
    const before = (await this.seenRequests()).length;
    await this.clickUntil(
      target,
      what,
      async () => (await this.seenRequests()).slice(before).some((r) => r.origin === "zul://app" && expected(r)),
      inOracle,
    );
  }

  /** The colour of the shell's window at a point, as red, green and blue from 0 to 255. */
  colour(px: number, py: number): Promise<number[]> {
    return this.screen.colour(this.left + px, py);
  }

  /** Clicks a tab (a place or a mode) in both, and waits until the shell shows it chosen (its dark fill). */
  async chooseTab(target: Locator): Promise<void> {
    const box = await target.boundingBox();
    if (!box) throw new Error("the tab is not drawn");
    await target.click();
    await this.click(Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
    await this.showsChosen(target);
  }

  /** Waits until the shell shows the tab `target` chosen (it may have been chosen by another click). */
  async showsChosen(target: Locator): Promise<void> {
    const box = await target.boundingBox();
    if (!box) throw new Error("the tab is not drawn");
    // The chosen tab is filled with the accent colour (a blue); its edge shows it past the label.
    await waitFor("the tab chosen in the shell", async () => {
      const [red = 0, , blue = 0] = await this.colour(Math.round(box.x + 5), Math.round(box.y + box.height / 2));
      return blue > red + 40 ? true : undefined;
    });
  }

  /** A picture of part of the shell's window (the whole of it by default), as PNG bytes; kept in the folder. */
  async picture(name: string, box?: Box): Promise<Buffer> {
    const file = path.join(this.folder, `${name}-${Date.now()}.png`);
    await this.screen.picture(file, box && { ...box, x: this.left + box.x });
    return readFile(file);
  }
}

/** The real shell on its own X display with the simulator, and Chromium for the oracles. */
export interface ShellStack {
  x: XServer;
  simulator: RunningSimulator;
  browser: Browser;
  /** What `Panel.open` needs for an oracle. */
  stack: Stack;
  /** The shell's home folder (its Downloads), removed at the end. */
  home: string;
  /** The shell's window, open at the normal width; pictures go to `pictures`, else to `home`. */
  window: ShellWindow;
  stop(): Promise<void>;
}

export const NORMAL_WIDTH = 460;

/** Where a panel `width` wide stands when docked to the right edge of `screen`. */
export const dockedBox = (screen: { width: number; height: number }, width: number): Box => ({
  x: screen.width - width,
  y: 0,
  width,
  height: screen.height,
});

/** Whether `request` is the shell's page (origin zul://app) asking `METHOD path`. */
export const shellRequest = (method: string, pathname: string) => (request: SeenRequest) =>
  request.origin === "zul://app" && request.method === method && request.path === pathname;

export interface StackOptions {
  /** Runs a compositing manager on the display. */
  compositor?: boolean;
  /** The desktop's colour behind the window (hex, no `#`). */
  desktop?: string;
  /** Keeps the world's seeded approvals instead of starting with none. */
  keepApprovals?: boolean;
  /** Leaves the shell collapsed to its handle instead of opening it. */
  collapsed?: boolean;
  /** GTK's scale factor for the shell (GDK_SCALE): its window is this many screen pixels a logical one. */
  scale?: number;
}

/**
 * Starts an X display of `screen`'s size, the simulator (with no approval waiting unless asked,
 * so no strip moves the views), Chromium and the shell, and opens the shell's panel by its handle
 * once its page is up and talking (the page collapses the window when it starts), unless asked to
 * leave it collapsed.
 */
export async function startShellStack(
  screen: { width: number; height: number },
  pictures?: string,
  /** More of the shell's environment (the audio server it records from, for instance). */
  shellEnv: NodeJS.ProcessEnv = {},
  options: StackOptions = {},
): Promise<ShellStack> {
  const x = await startXServer(screen.width, screen.height, options);
  const started: (() => Promise<unknown>)[] = [() => x.stop()];
  // Whatever started is stopped again when start-up fails, so nothing outlives the test.
  const undo = async (): Promise<void> => {
    for (const stop of started.reverse()) await stop().catch(() => undefined);
  };
  try {
    if (options.desktop) await x.tool(X11_CLIENT, "desktop", options.desktop);
    const server = await servePage();
    started.push(() => server.close());
    const simulator = await startSimulator({ testOrigin: server.origin });
    started.push(() => simulator.stop());
    if (!options.keepApprovals) await simulator.call("PUT", "/_test/world/approvals", []);
    const browser = await launchChromium();
    started.push(() => browser.close());
    const home = await mkdtemp(path.join(os.tmpdir(), "zul-home-"));
    started.push(() => rm(home, { recursive: true, force: true }));
    // What the shell says goes to a file, shown when its page never comes up.
    const said = path.join(home, "shell-stderr.log");
    const stderr = await open(said, "w");
    const shell: ChildProcess = spawn(SHELL_BINARY, [], {
      env: {
        ...x.env,
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, ".config"),
        ZUL_PROJECT_ROOT: simulator.root,
        ...(options.scale ? { GDK_SCALE: String(options.scale) } : {}),
        ...shellEnv,
      },
      stdio: ["ignore", "ignore", stderr.fd],
    });
    await stderr.close();
    started.push(() => stopChild(shell));
    const docked = (width: number) => dockedBox(screen, width * (options.scale ?? 1));
    const window = new ShellWindow(xScreen(x), simulator, screen.height, pictures ?? home, screen.width - NORMAL_WIDTH);
    await settledGeometry(x, "ZUL", docked(18));
    await waitFor(
      "the shell's page at work",
      async () =>
        (await window.seenRequests()).some((r) => r.origin === "zul://app" && r.authorised) ? true : undefined,
      60_000,
    ).catch(async (error: Error) => {
      const tail = (await readFile(said, "utf8").catch(() => "")).slice(-2000);
      throw new Error(`${error.message}; the shell said: ${tail || "nothing"}`);
    });
    if (!options.collapsed) {
      // On the handle: the bar at the screen edge, vertically centred.
      await x.tool(
        "xdotool",
        "mousemove",
        String(screen.width - 4),
        String(Math.round(screen.height / 2)),
        "click",
        "1",
      );
      const opened = await settledGeometry(x, "ZUL", docked(NORMAL_WIDTH));
      if (!isDeepStrictEqual(opened, docked(NORMAL_WIDTH))) {
        throw new Error(`the shell did not open on its handle: it stands at ${JSON.stringify(opened)}`);
      }
    }
    return {
      x,
      simulator,
      browser,
      stack: { server, simulator, browser, stop: async () => undefined },
      home,
      window,
      stop: undo,
    };
  } catch (error) {
    await undo();
    throw error;
  }
}
