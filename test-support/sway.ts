import { execFile, spawn, type ChildProcess, type ChildProcessWithoutNullStreams } from "node:child_process";
import { chmod, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { WAYLAND_POINTER } from "./paths.js";
import type { Box, ShellScreen } from "./shell-window.js";
import { waitFor } from "./wait.js";
import { stopChild } from "./xserver.js";

const run = promisify(execFile);

/** A screenshot of the whole output: `pixels` holds red, green, blue bytes row by row. */
export interface Shot {
  width: number;
  height: number;
  pixels: Buffer;
}

/** The colour at `x`, `y` of a shot. */
export function pixel(shot: Shot, x: number, y: number): number[] {
  const at = (y * shot.width + x) * 3;
  return [...shot.pixels.subarray(at, at + 3)];
}

/**
 * How many columns at the right edge of `row` something is drawn in: from the leftmost pixel of
 * the row unlike the desktop (the row's first pixel) to the edge; 0 when the row is all desktop.
 */
export function drawnColumns(shot: Shot, row: number): number {
  const desktop = pixel(shot, 0, row).join();
  for (let x = 1; x < shot.width; x++) {
    if (pixel(shot, x, row).join() !== desktop) return shot.width - x;
  }
  return 0;
}

/** A mouse where there is none: wayland_pointer, one command and its answer at a time. */
class Pointer {
  private answers: ((line: string) => void)[] = [];
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly child: ChildProcessWithoutNullStreams) {
    createInterface({ input: child.stdout }).on("line", (line) => this.answers.shift()?.(line));
  }

  /** Resolves once the pointer's "ready" line came. */
  ready(): Promise<void> {
    return new Promise((resolve, reject) => {
      this.answers.push((line) => (line === "ready" ? resolve() : reject(new Error(`wayland_pointer: ${line}`))));
      this.child.once("exit", () => reject(new Error("wayland_pointer ended at start")));
    });
  }

  /** Sends one line ("move x y", "press", "release") and waits until the compositor took it in. */
  send(line: string): Promise<void> {
    const sent = this.queue.then(
      () =>
        new Promise<void>((resolve, reject) => {
          this.answers.push((answer) => (answer === "ok" ? resolve() : reject(new Error(`${line}: ${answer}`))));
          this.child.stdin.write(line + "\n");
        }),
    );
    this.queue = sent.catch(() => undefined);
    return sent;
  }
}

/** A headless sway with one output, a mouse and grim for pictures. */
export interface Sway {
  /** The environment of a client of this compositor (its Wayland display and runtime folder). */
  env: NodeJS.ProcessEnv;
  width: number;
  height: number;
  screenshot(): Promise<Shot>;
  /** The virtual pointer: moves to a point of the output, presses and lets go of the left button. */
  move(x: number, y: number): Promise<void>;
  press(): Promise<void>;
  release(): Promise<void>;
  /** Moves the pointer to the output's bottom-left corner, where its picture covers nothing a test reads. */
  park(): Promise<void>;
  /** Clicks, reads colours and takes pictures on the output, for a ShellWindow. */
  screen: ShellScreen;
  stop(): Promise<void>;
}

/**
 * Starts sway on the headless backend (no GPU, no input devices, no X server) with one
 * `width`×`height` output, in a runtime folder of its own, and a virtual pointer on its seat.
 */
export async function startSway(width = 1280, height = 800): Promise<Sway> {
  const runtime = await mkdtemp(path.join(os.tmpdir(), "zul-sway-"));
  await chmod(runtime, 0o700);
  const started: ChildProcess[] = [];
  const stop = async (): Promise<void> => {
    for (const child of started.reverse()) await stopChild(child);
    await rm(runtime, { recursive: true, force: true });
  };
  try {
    const config = path.join(runtime, "config");
    // No background, no bar: sway starts no helper of its own that could outlive it.
    await writeFile(config, `output HEADLESS-1 resolution ${width}x${height}\nxwayland disable\n`);
    // Of this machine's own session, nothing: no display, no compositor to talk to.
    const base: NodeJS.ProcessEnv = { ...process.env, XDG_RUNTIME_DIR: runtime };
    delete base["DISPLAY"];
    delete base["WAYLAND_DISPLAY"];
    delete base["SWAYSOCK"];
    // sway refuses to run as root: a user namespace makes it an ordinary user.
    const asRoot = process.getuid?.() === 0;
    const asUser = asRoot ? ["--user", "--map-user=1000", "--map-group=1000", "sway"] : [];
    const sway = spawn(asRoot ? "unshare" : "sway", [...asUser, "-c", config], {
      env: { ...base, HOME: runtime, WLR_BACKENDS: "headless", WLR_LIBINPUT_NO_DEVICES: "1", WLR_RENDERER: "pixman" },
      stdio: ["ignore", "ignore", "pipe"],
    });
    started.push(sway);
    let said = "";
    sway.stderr?.on("data", (chunk: Buffer) => (said += chunk.toString()));
    sway.once("error", (error) => (said += `sway could not start: ${error.message}`));
    const socket = await waitFor(
      "sway's Wayland socket",
      async () => {
        if (sway.exitCode !== null || said.includes("could not start")) throw new Error(`sway ended at start: ${said}`);
        return (await readdir(runtime)).find((name) => name.startsWith("wayland-") && !name.endsWith(".lock"));
      },
      15_000,
    ).catch((error: Error) => {
      throw new Error(`${error.message}; sway said: ${said.slice(-2000) || "nothing"}`);
    });
    // A bare name, found in the runtime folder: as a desktop session names its display.
    const env: NodeJS.ProcessEnv = { ...base, WAYLAND_DISPLAY: socket };
    const tool = async (program: string, ...args: string[]): Promise<Buffer> =>
      (await run(program, args, { env, timeout: 10_000, encoding: "buffer", maxBuffer: 64 << 20 })).stdout;

    const screenshot = async (): Promise<Shot> => {
      const data = await tool("grim", "-t", "ppm", "-");
      // "P6\n<width> <height>\n255\n" and the pixels.
      const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.subarray(0, 64).toString("latin1"));
      if (!header) throw new Error("grim gave no picture");
      return { width: Number(header[1]), height: Number(header[2]), pixels: data.subarray(header[0].length) };
    };
    await waitFor("sway's output in a picture", () => screenshot().then(() => true), 15_000);

    const pointerChild = spawn(WAYLAND_POINTER, [String(width), String(height)], { env });
    started.push(pointerChild);
    const pointer = new Pointer(pointerChild);
    await pointer.ready();

    const move = (x: number, y: number): Promise<void> => pointer.send(`move ${Math.round(x)} ${Math.round(y)}`);
    const park = (): Promise<void> => move(0, height - 1);
    return {
      env,
      width,
      height,
      screenshot,
      move,
      press: () => pointer.send("press"),
      release: () => pointer.send("release"),
      park,
      screen: {
        async click(x, y) {
          await move(x, y);
          await pointer.send("press");
          await pointer.send("release");
          await park();
        },
        async colour(x, y) {
          return pixel(await screenshot(), x, y);
        },
        async picture(file: string, box?: Box) {
          const area =
            box && `${Math.round(box.x)},${Math.round(box.y)} ${Math.round(box.width)}x${Math.round(box.height)}`;
          await tool("grim", ...(area ? ["-g", area] : []), file);
        },
      },
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** What a test's shell process said, for a failure's message. */
export async function tail(file: string): Promise<string> {
  return (await readFile(file, "utf8").catch(() => "")).slice(-2000) || "nothing";
}
