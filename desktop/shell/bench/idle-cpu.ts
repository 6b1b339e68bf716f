/**
 * Idle cost of the real shell: CPU of its whole process tree (the web view's helpers included)
 * over a quiet stretch, collapsed with an approval waiting (the handle pulses) and open on Home
 * with nothing happening, against the simulator. A report, not a test: it never fails on a goal.
 */
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { SHELL_BINARY } from "../../../e2e/support/paths.js";
import { startSimulator } from "../../../e2e/support/simulator.js";
import type { SeenRequest } from "../../../e2e/support/panel.js";
import { waitFor } from "../../../e2e/support/wait.js";
import { settledGeometry, startXServer, stopChild } from "../../../e2e/support/xserver.js";
import { treeCpuTicks } from "./process-tree.js";

const SECONDS = Number(process.env["ZUL_BENCH_IDLE_SECONDS"] ?? 20);
const TICKS_PER_SECOND = 100; // USER_HZ on Linux
const SCREEN = { width: 1280, height: 800 };
const GOALS = { collapsed: 1, expanded: 2 }; // % of one core

const pause = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

/** % of one core that the tree under `pid` used over `seconds` from now. */
async function cpuOver(pid: number, seconds: number): Promise<number> {
  const before = treeCpuTicks(pid);
  const started = Date.now();
  await pause(seconds * 1000);
  const after = treeCpuTicks(pid);
  const elapsed = (Date.now() - started) / 1000;
  let ticks = 0;
  for (const [member, used] of after) ticks += used - (before.get(member) ?? 0);
  return (100 * ticks) / TICKS_PER_SECOND / elapsed;
}

async function main(): Promise<void> {
  for (const compositor of [false, true]) {
    const x = await startXServer(SCREEN.width, SCREEN.height, { compositor });
    const simulator = await startSimulator();
    const home = mkdtempSync(path.join(tmpdir(), "zul-bench-idle-"));
    // Quiet world: one approval waits, nothing runs.
    await simulator.call("PUT", "/_test/world/tasks", []);
    await simulator.call("PUT", "/_test/world/runs", []);
    const shell = spawn(SHELL_BINARY, [], {
      env: { ...x.env, HOME: home, ZUL_PROJECT_ROOT: simulator.root, XDG_RUNTIME_DIR: home },
      stdio: "ignore",
    });
    try {
      await waitFor(
        "the shell's page at work",
        async () =>
          (await simulator.call<SeenRequest[]>("GET", "/_test/requests")).some((r) => r.origin === "zul://app")
            ? true
            : undefined,
        60_000,
      );
      await pause(3000); // start-up work done
      const collapsed = await cpuOver(shell.pid ?? 0, SECONDS);

      await simulator.call("PUT", "/_test/world/approvals", []);
      await x.tool("xdotool", "key", "ctrl+alt+space");
      await settledGeometry(x, "ZUL", { x: SCREEN.width - 460, y: 0, width: 460, height: SCREEN.height });
      await pause(8000); // Home's first reads and pictures done
      const expanded = await cpuOver(shell.pid ?? 0, SECONDS);

      const line = (what: string, value: number, goal: number): string =>
        `  ${what.padEnd(44)} ${value.toFixed(2).padStart(6)} %   (goal ≤ ${goal} % ${value <= goal ? "met" : "missed"})`;
      console.log(
        `idle CPU of the shell's process tree over ${SECONDS} s, ${compositor ? "with" : "without"} a compositor`,
      );
      console.log(line("collapsed, an approval waiting (pulse)", collapsed, GOALS.collapsed));
      console.log(line("open on Home, nothing happening", expanded, GOALS.expanded));
    } finally {
      await stopChild(shell);
      await simulator.stop();
      await x.stop();
      rmSync(home, { recursive: true, force: true });
    }
  }
}

await main();
