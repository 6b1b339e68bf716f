/**
 * Idle cost of the real shell: CPU time of its whole process tree (the web view's helpers
 * included) over a stretch where the user does nothing, collapsed and open on Home, in three
 * worlds of the simulator, at two screen sizes, with and without a compositor. Beside each figure:
 * how often and how much the window was drawn (X damage reports), which tells a repaint that
 * nothing asked for from work that draws nothing. A report, not a test: it never fails on a goal.
 *
 * CPU time (user + system ticks from /proc) is what the tree itself used, so other work on the
 * machine changes it far less than a wall-clock figure.
 *
 * Environment (all optional): ZUL_BENCH_IDLE_SECONDS (30), ZUL_BENCH_IDLE_REPEAT (windows per
 * figure, median; 1), ZUL_BENCH_IDLE_WORLDS ("quiet,seed,demo"), ZUL_BENCH_IDLE_SCREENS
 * ("1280x800,1920x1080"), ZUL_BENCH_IDLE_COMPOSITOR ("off,on"), ZUL_BENCH_IDLE_STATES
 * ("collapsed,open,closed"; closed is collapsed again after the panel was open, its views kept).
 */
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { SHELL_BINARY, X11_CLIENT } from "@zul/test-support/paths";
import { startSimulator, type RunningSimulator } from "@zul/test-support/simulator";
import type { SeenRequest } from "@zul/test-support/panel";
import { waitFor } from "@zul/test-support/wait";
import { settledGeometry, startXServer, stopChild, type XServer } from "@zul/test-support/xserver";
import { processName, treeCpuTicks } from "./process-tree.js";

const run = promisify(execFile);
const TICKS_PER_SECOND = 100; // USER_HZ on Linux
const GOALS: Record<State, number> = { collapsed: 0.5, open: 1.5, closed: 0.5 }; // % of one core
const PANEL_WIDTH = 460;
const HANDLE_WIDTH = 18;

type World = "quiet" | "seed" | "demo";
type State = "collapsed" | "open" | "closed";
interface Screen {
  width: number;
  height: number;
}

const list = (name: string, fallback: string): string[] =>
  (process.env[name] ?? fallback)
    .split(",")
    .map((each) => each.trim())
    .filter(Boolean);

const SECONDS = Number(process.env["ZUL_BENCH_IDLE_SECONDS"] ?? 30);
const REPEAT = Math.max(1, Number(process.env["ZUL_BENCH_IDLE_REPEAT"] ?? 1));
const WORLDS = list("ZUL_BENCH_IDLE_WORLDS", "quiet,seed,demo") as World[];
const SCREENS: Screen[] = list("ZUL_BENCH_IDLE_SCREENS", "1280x800,1920x1080").map((text) => {
  const [width, height] = text.split("x").map(Number);
  return { width: width ?? 1280, height: height ?? 800 };
});
const COMPOSITOR = list("ZUL_BENCH_IDLE_COMPOSITOR", "off,on").map((text) => text === "on");
const STATES = list("ZUL_BENCH_IDLE_STATES", "collapsed,open,closed") as State[];

const WORLD_TEXT: Record<World, string> = {
  quiet: "quiet (collapsed: one approval waits; open and closed: nothing)",
  seed: "seed world (a running task, an approval)",
  demo: "moving demo world, a live remote session showing",
};

const pause = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

interface Figure {
  /** % of one core used by the whole tree. */
  cpu: number;
  /** % of one core by process name (the shell, its web and network processes). */
  byProcess: Map<string, number>;
  /** Damage bursts per second and megapixels drawn per second into the panel's window. */
  framesPerSecond: number;
  megapixelsPerSecond: number;
  /** The page's requests to the control plane per minute, by path. */
  readsPerMinute: Map<string, number>;
}

/** The tree's CPU over `seconds` from now, while the X client counts what is drawn into the window. */
async function measure(x: XServer, simulator: RunningSimulator, pid: number, seconds: number): Promise<Figure> {
  const damage = run(X11_CLIENT, ["damage", "ZUL", String(seconds)], {
    env: x.env,
    timeout: (seconds + 10) * 1000,
  }).then(
    (done) => done.stdout,
    () => "",
  );
  await simulator.call("DELETE", "/_test/requests");
  const before = treeCpuTicks(pid);
  const started = Date.now();
  await pause(seconds * 1000);
  const after = treeCpuTicks(pid);
  const elapsed = (Date.now() - started) / 1000;
  const byProcess = new Map<string, number>();
  let ticks = 0;
  for (const [member, used] of after) {
    const spent = used - (before.get(member) ?? 0);
    ticks += spent;
    const name = member === pid ? "shell" : processName(member);
    byProcess.set(name, (byProcess.get(name) ?? 0) + (100 * spent) / TICKS_PER_SECOND / elapsed);
  }
  const readsPerMinute = new Map<string, number>();
  for (const request of await simulator.call<SeenRequest[]>("GET", "/_test/requests")) {
    if (request.origin !== "zul://app") continue;
    const key = `${request.method} ${request.path}`;
    readsPerMinute.set(key, (readsPerMinute.get(key) ?? 0) + 60 / elapsed);
  }
  const drawn = /frames (\d+) pixels (\d+)/.exec(await damage);
  return {
    cpu: (100 * ticks) / TICKS_PER_SECOND / elapsed,
    byProcess,
    framesPerSecond: Number(drawn?.[1] ?? NaN) / seconds,
    megapixelsPerSecond: Number(drawn?.[2] ?? NaN) / 1e6 / seconds,
    readsPerMinute,
  };
}

/** The figure of median CPU among `REPEAT` windows. */
async function measured(x: XServer, simulator: RunningSimulator, pid: number): Promise<Figure> {
  const figures: Figure[] = [];
  for (let run = 0; run < REPEAT; run++) figures.push(await measure(x, simulator, pid, SECONDS));
  figures.sort((a, b) => a.cpu - b.cpu);
  return figures[Math.floor(figures.length / 2)] as Figure;
}

/** Sets the world up before the shell starts, so nothing the bench does shows as a change later. */
async function prepareWorld(world: World, simulator: RunningSimulator): Promise<void> {
  if (world === "quiet") {
    // One approval waits (the handle pulses), nothing runs.
    await simulator.call("PUT", "/_test/world/tasks", []);
    await simulator.call("PUT", "/_test/world/runs", []);
  }
  if (world === "demo") {
    // Decided before the panel starts: a pending request would open the panel by itself.
    const request = await simulator.call<{ id: string }>("POST", "/_test/remote-request", {
      viewer_name: "Alex's iPhone",
      requested_mode: "view",
      idle_timeout: 86_400,
    });
    await simulator.call("POST", `/api/remote/${request.id}/decide`, { allow: true, mode: "view" });
  }
}

interface Row {
  world: World;
  screen: Screen;
  compositor: boolean;
  state: State;
  figure: Figure;
}

async function runWorld(x: XServer, world: World, screen: Screen, compositor: boolean): Promise<Row[]> {
  const simulator = await startSimulator({ demo: world === "demo" });
  const home = mkdtempSync(path.join(tmpdir(), "zul-bench-idle-"));
  const rows: Row[] = [];
  await prepareWorld(world, simulator);
  const shell = spawn(SHELL_BINARY, [], {
    env: { ...x.env, HOME: home, ZUL_PROJECT_ROOT: simulator.root, XDG_RUNTIME_DIR: home },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let complaints = "";
  shell.stderr?.on("data", (chunk: Buffer) => (complaints = (complaints + chunk.toString()).slice(-4000)));
  try {
    await waitFor(
      "the shell's page at work",
      async () =>
        (await simulator.call<SeenRequest[]>("GET", "/_test/requests")).some((r) => r.origin === "zul://app")
          ? true
          : undefined,
      120_000, // a loaded machine can take a minute to start WebKit
    ).catch((error: unknown) => {
      throw new Error(`${String(error)}; the shell said: ${complaints || "nothing"}`);
    });
    await pause(3000); // start-up work done
    const pid = shell.pid ?? 0;
    const line = (state: State, figure: Figure): void => {
      rows.push({ world, screen, compositor, state, figure });
      console.log(`  ${describe({ world, screen, compositor, state, figure })}`);
    };
    /** Presses the hotkey and waits until the window stands at the right edge, `width` wide. */
    const toggleTo = async (width: number): Promise<void> => {
      await x.tool("xdotool", "key", "ctrl+alt+space");
      await settledGeometry(x, "ZUL", { x: screen.width - width, y: 0, width, height: screen.height });
    };
    if (STATES.includes("collapsed")) line("collapsed", await measured(x, simulator, pid));
    if (STATES.includes("open") || STATES.includes("closed")) {
      if (world === "quiet") await simulator.call("PUT", "/_test/world/approvals", []);
      await toggleTo(PANEL_WIDTH);
      await pause(8000); // Home's first reads and pictures done
      if (STATES.includes("open")) line("open", await measured(x, simulator, pid));
    }
    if (STATES.includes("closed")) {
      await toggleTo(HANDLE_WIDTH);
      await pause(3000);
      line("closed", await measured(x, simulator, pid));
    }
  } finally {
    await stopChild(shell);
    await simulator.stop();
    rmSync(home, { recursive: true, force: true });
  }
  return rows;
}

const percent = (value: number): string => value.toFixed(2).padStart(6);

function describe(row: Row): string {
  const { figure } = row;
  const goal = GOALS[row.state];
  const parts = [...figure.byProcess]
    .filter(([, value]) => value >= 0.005)
    .sort((a, b) => b[1] - a[1])
    .map(([name, value]) => `${name} ${value.toFixed(2)}`)
    .join(", ");
  const reads = [...figure.readsPerMinute]
    .sort((a, b) => b[1] - a[1])
    .map(([request, perMinute]) => `${request} ${perMinute.toFixed(1)}/min`)
    .join(", ");
  return (
    `${row.world.padEnd(5)} ${`${row.screen.width}×${row.screen.height}`.padEnd(9)} ` +
    `${(row.compositor ? "composited" : "plain").padEnd(10)} ${row.state.padEnd(9)} ` +
    `${percent(figure.cpu)} % (goal ≤ ${goal} % ${figure.cpu <= goal ? "met" : "missed"})  ` +
    `${figure.framesPerSecond.toFixed(1).padStart(5)} draws/s ${figure.megapixelsPerSecond.toFixed(2).padStart(6)} Mpx/s` +
    `  [${parts}]` +
    `\n      reads: ${reads || "none"}`
  );
}

async function main(): Promise<void> {
  console.log(
    `idle CPU of the shell's process tree (% of one core, user+sys ticks over ${SECONDS} s, ` +
      `median of ${REPEAT}); draws: X damage reports on the panel's window`,
  );
  for (const world of WORLDS) console.log(`  ${world}: ${WORLD_TEXT[world]}`);
  const rows: Row[] = [];
  for (const screen of SCREENS) {
    for (const compositor of COMPOSITOR) {
      const x = await startXServer(screen.width, screen.height, { compositor });
      try {
        for (const world of WORLDS) {
          // A shell that does not come up on a loaded machine costs one try more, not the table.
          for (let attempt = 1; ; attempt++) {
            try {
              rows.push(...(await runWorld(x, world, screen, compositor)));
              break;
            } catch (error) {
              console.log(`  ${world} ${screen.width}×${screen.height}: ${String(error)}`);
              if (attempt === 2) break;
            }
          }
        }
      } finally {
        await x.stop();
      }
    }
  }
  console.log("\nworld  screen    compositor collapsed    open        closed");
  for (const world of WORLDS) {
    for (const screen of SCREENS) {
      for (const compositor of COMPOSITOR) {
        const cell = (state: State): string => {
          const row = rows.find(
            (each) =>
              each.world === world && each.screen === screen && each.compositor === compositor && each.state === state,
          );
          return row ? `${percent(row.figure.cpu)} %` : "       —";
        };
        console.log(
          `${world.padEnd(6)} ${`${screen.width}×${screen.height}`.padEnd(9)} ${(compositor ? "on" : "off").padEnd(10)}` +
            ` ${cell("collapsed")}   ${cell("open")}   ${cell("closed")}`,
        );
      }
    }
  }
  console.log(`goals: ≤ ${GOALS.collapsed} % collapsed or closed, ≤ ${GOALS.open} % open`);
}

await main();
