import { spawn, execFile, type ChildProcess, type SpawnOptions } from "node:child_process";
import { promisify } from "node:util";
import { X11_CLIENT } from "./paths.js";
import { waitFor } from "./wait.js";

const run = promisify(execFile);

export interface XServer {
  display: string;
  env: NodeJS.ProcessEnv;
  /** Runs an X tool (xwininfo, xdotool, …) on this display and answers its standard output. */
  tool(program: string, ...args: string[]): Promise<string>;
  stop(): Promise<void>;
}

/**
 * Stops `child` and resolves once it is gone. A child that never started (spawn failed) is already
 * gone; one that ignores SIGTERM for five seconds is killed.
 */
export function stopChild(child: ChildProcess): Promise<void> {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => child.kill("SIGKILL"), 5_000);
    child.once("exit", () => {
      clearTimeout(kill);
      resolve();
    });
    child.kill("SIGTERM");
  });
}

/** Stops the children in the reverse order of their start. */
async function stopAll(children: ChildProcess[]): Promise<void> {
  for (const child of [...children].reverse()) await stopChild(child);
}

/** Spawns `program`, turning a failure to start (a missing program) into a rejection instead of a crash. */
function started(program: string, args: string[], options: SpawnOptions): Promise<ChildProcess> {
  const child = spawn(program, args, options);
  return new Promise((resolve, reject) => {
    child.once("spawn", () => resolve(child));
    child.once("error", (error) => reject(new Error(`${program} could not start: ${error.message}`)));
  });
}

export interface XServerOptions {
  /** Runs a compositing manager (xcompmgr), so translucent windows blend with what is behind. */
  compositor?: boolean;
}

/**
 * A private Xvfb display of `width`×`height` with openbox managing windows. Now and then a
 * fresh display never answers its first client; a second server does, so it tries three times.
 */
export async function startXServer(width = 1280, height = 800, options: XServerOptions = {}): Promise<XServer> {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startXServerOnce(width, height, options.compositor === true);
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

async function startXServerOnce(width: number, height: number, compositor: boolean): Promise<XServer> {
  // Everything started so far; a failure at any step stops all of it before the next attempt.
  const children: ChildProcess[] = [];
  try {
    const xvfb = await started(
      "Xvfb",
      ["-displayfd", "1", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"],
      { stdio: ["ignore", "pipe", "ignore"] },
    );
    children.push(xvfb);
    let announced = "";
    xvfb.stdout?.on("data", (chunk: Buffer) => (announced += chunk.toString()));
    const number = await waitFor("Xvfb to announce its display", () => {
      if (xvfb.exitCode !== null) throw new Error("Xvfb exited");
      return /^(\d+)\n/.exec(announced)?.[1];
    });
    const display = `:${number}`;
    const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: display };
    delete env["WAYLAND_DISPLAY"];
    // A tool that hangs (a display that stopped answering) fails instead of stalling the test.
    const tool = async (program: string, ...args: string[]): Promise<string> =>
      (await run(program, args, { env, timeout: 10_000 })).stdout;

    children.push(await started("openbox", [], { env, stdio: "ignore" }));
    await waitFor(
      "openbox to manage the display",
      async () => ((await tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")).includes("window id") ? true : undefined),
      10_000,
    );
    if (compositor) {
      children.push(await started("xcompmgr", [], { env, stdio: "ignore" }));
      // The compositing manager owns the screen's _NET_WM_CM_S0 selection once it runs.
      await waitFor(
        "xcompmgr to take the screen over",
        async () => ((await tool(X11_CLIENT, "composited")).trim() === "yes" ? true : undefined),
        10_000,
      );
    }
    return { display, env, tool, stop: () => stopAll(children) };
  } catch (error) {
    await stopAll(children);
    throw error;
  }
}

export interface WindowGeometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The absolute geometry of the top-level window titled `title`, from xwininfo. */
export async function windowGeometry(x: XServer, title: string): Promise<WindowGeometry | undefined> {
  let info: string;
  try {
    info = await x.tool("xwininfo", "-name", title);
  } catch {
    return undefined;
  }
  const read = (label: string): number => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return {
    x: read("Absolute upper-left X"),
    y: read("Absolute upper-left Y"),
    width: read("Width"),
    height: read("Height"),
  };
}

/** Waits until the window's geometry equals `expected`, answering the last geometry seen either way. */
export async function settledGeometry(
  x: XServer,
  title: string,
  expected: WindowGeometry,
  timeoutMs = 10_000,
): Promise<WindowGeometry | undefined> {
  let last: WindowGeometry | undefined;
  const same = (a: WindowGeometry | undefined): boolean =>
    a !== undefined &&
    a.x === expected.x &&
    a.y === expected.y &&
    a.width === expected.width &&
    a.height === expected.height;
  try {
    await waitFor(
      `${title} at ${JSON.stringify(expected)}`,
      async () => {
        last = await windowGeometry(x, title);
        return same(last) ? true : undefined;
      },
      timeoutMs,
    );
  } catch {
    // the caller's assertion shows the difference
  }
  return last;
}
