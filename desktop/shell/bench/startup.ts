/**
 * Start-up to the page's `load` and memory of the idle collapsed panel, median of several runs,
 * beside Debian's Chromium in app mode showing the same built page. Memory is the whole process
 * tree's PSS (shared pages split among every process that maps them, so another browser running
 * on the machine lowers Chromium's figure) and USS (pages no other process maps). A report, not a
 * test: it prints figures and never fails on a goal. ZUL_SHELL_BUILD names another shell build
 * to measure (ZUL_BENCH_RUNS, the number of runs: 5).
 */
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { PAGE_DIST, SHELL_BINARY } from "@zul/test-support/paths";
import { waitFor } from "@zul/test-support/wait";
import { startXServer, stopChild, type XServer } from "@zul/test-support/xserver";
import { processName, processTree } from "./process-tree.js";

const RUNS = Number(process.env["ZUL_BENCH_RUNS"] ?? 5);
const SETTLE_MS = 3000; // idle time before memory is read, so start-up work has finished

const GOALS = { load: 0.5, pss: 0.45 }; // our figure ÷ Chromium's

interface Memory {
  pssKiB: number;
  ussKiB: number;
  /** USS by process name, in KiB. */
  ussByProcess: Map<string, number>;
}

interface Sample extends Memory {
  loadMs: number;
}

/** PSS and USS of `pid` and every process below it, in KiB. */
function treeMemory(pid: number): Memory {
  const memory: Memory = { pssKiB: 0, ussKiB: 0, ussByProcess: new Map() };
  const field = (rollup: string, name: string): number =>
    Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
  for (const member of processTree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
      memory.pssKiB += field(rollup, "Pss");
      const uss = field(rollup, "Private_Clean") + field(rollup, "Private_Dirty");
      memory.ussKiB += uss;
      const name = member === pid ? "shell" : processName(member);
      memory.ussByProcess.set(name, (memory.ussByProcess.get(name) ?? 0) + uss);
    } catch {
      // gone meanwhile
    }
  }
  return memory;
}

/** Browsers running on the machine besides the ones this bench starts (they lower Chromium's PSS). */
function otherBrowsers(): number {
  let count = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (/^(chromium|chrome|WebKitWebProces)/.test(readFileSync(`/proc/${entry}/comm`, "utf8"))) count++;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

const settle = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

async function stopTree(child: ChildProcess): Promise<void> {
  if (child.pid !== undefined) {
    try {
      process.kill(-child.pid, "SIGTERM"); // its own process group: helpers go too
    } catch {
      // already gone
    }
  }
  await stopChild(child);
}

async function measureShell(x: XServer): Promise<Sample> {
  const root = mkdtempSync(path.join(tmpdir(), "zul-bench-root-"));
  const runtime = mkdtempSync(path.join(tmpdir(), "zul-bench-runtime-"));
  const started = Date.now();
  const shell = spawn(SHELL_BINARY, [], {
    env: { ...x.env, ZUL_PROJECT_ROOT: root, XDG_RUNTIME_DIR: runtime, ZUL_REPORT_PAGE_LOAD: "1" },
    stdio: ["ignore", "pipe", "ignore"],
    detached: true,
  });
  let output = "";
  shell.stdout.on("data", (chunk: Buffer) => (output += chunk.toString()));
  try {
    const loaded = await waitFor("the panel page's load", () => /^load (\d+)$/m.exec(output)?.[1], 60_000).catch(
      (error: unknown) => {
        throw new Error(
          `${String(error)} (the shell wrote: ${output || "nothing"}; it ${shell.exitCode === null ? "runs" : `exited with ${shell.exitCode}`})`,
        );
      },
    );
    await settle();
    return { loadMs: Number(loaded) - started, ...treeMemory(shell.pid ?? 0) };
  } finally {
    await stopTree(shell);
    rmSync(root, { recursive: true, force: true });
    rmSync(runtime, { recursive: true, force: true });
  }
}

async function measureChromium(x: XServer, url: string): Promise<Sample> {
  const profile = mkdtempSync(path.join(tmpdir(), "zul-bench-chromium-"));
  const started = Date.now();
  const browser = spawn(
    "/usr/bin/chromium",
    [
      `--app=${url}`,
      `--user-data-dir=${profile}`,
      "--remote-debugging-port=0",
      "--no-sandbox", // this machine runs as root
      "--no-first-run",
      "--no-default-browser-check",
      "--window-size=18,800",
      "--window-position=1262,0",
    ],
    { env: x.env, stdio: "ignore", detached: true },
  );
  try {
    const portFile = path.join(profile, "DevToolsActivePort");
    const port = await waitFor("Chromium's debugging port", () =>
      existsSync(portFile) ? readFileSync(portFile, "utf8").split("\n")[0] || undefined : undefined,
    );
    const cdp = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    const page = await waitFor("the app window", () => cdp.contexts()[0]?.pages()[0], 60_000);
    const loadEnd = await waitFor(
      "Chromium's load event",
      async () => (await page.evaluate(() => performance.timing.loadEventEnd)) || undefined,
      60_000,
    );
    await settle();
    return { loadMs: loadEnd - started, ...treeMemory(browser.pid ?? 0) };
  } finally {
    await stopTree(browser);
    rmSync(profile, { recursive: true, force: true });
  }
}

/** Serves the built page for Chromium, as the shell serves it from memory. */
function servePage(): Promise<{ server: Server; url: string }> {
  const server = createServer((request, response) => {
    const name = decodeURIComponent((request.url ?? "/").split("?")[0] ?? "/").replace(/^\/+/, "") || "index.html";
    const file = path.join(PAGE_DIST, path.normalize(name));
    if (!file.startsWith(PAGE_DIST) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const types: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
    response.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      resolve({ server, url: `http://127.0.0.1:${port}/index.html` });
    }),
  );
}

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
};

async function main(): Promise<void> {
  const others = otherBrowsers();
  const x = await startXServer(1280, 800);
  const { server, url } = await servePage();
  const shell: Sample[] = [];
  const browser: Sample[] = [];
  try {
    // Interleaved, so both meet the same machine load.
    for (let run = 0; run < RUNS; run++) {
      shell.push(await measureShell(x));
      browser.push(await measureChromium(x, url));
    }
  } finally {
    server.close();
    await x.stop();
  }
  const summary = (samples: Sample[]): Sample => ({
    loadMs: median(samples.map((s) => s.loadMs)),
    pssKiB: median(samples.map((s) => s.pssKiB)),
    ussKiB: median(samples.map((s) => s.ussKiB)),
    ussByProcess:
      [...samples].sort((a, b) => a.ussKiB - b.ussKiB)[Math.floor(samples.length / 2)]?.ussByProcess ?? new Map(),
  });
  const ours = summary(shell);
  const theirs = summary(browser);
  const mib = (kib: number): string => `${(kib / 1024).toFixed(1).padStart(7)} MiB`;
  const runs = (samples: Sample[]): string => samples.map((s) => s.loadMs).join(", ");
  const ratio = (value: number, goal?: number): string =>
    `${value.toFixed(2).padStart(8)}${goal === undefined ? "" : ` (goal ≤ ${goal} ${value <= goal ? "met" : "missed"})`}`;
  console.log(
    `median of ${RUNS} interleaved runs at 1280×800, no compositor (shell: ${runs(shell)} ms; Chromium: ${runs(browser)} ms)`,
  );
  console.log(
    others === 0
      ? "no other browser ran on the machine"
      : `${others} processes of other browsers ran on the machine: Chromium's PSS is lower than on a quiet one`,
  );
  console.log(`                      start-up to load   PSS, idle collapsed   USS, idle collapsed`);
  const row = (name: string, sample: Sample): void =>
    console.log(
      `  ${name.padEnd(19)} ${String(sample.loadMs).padStart(8)} ms        ${mib(sample.pssKiB)}           ${mib(sample.ussKiB)}`,
    );
  row("ZUL shell (WebKit)", ours);
  row("Chromium --app", theirs);
  console.log(`  ratio load    ${ratio(ours.loadMs / theirs.loadMs, GOALS.load)}`);
  console.log(`  ratio PSS     ${ratio(ours.pssKiB / theirs.pssKiB, GOALS.pss)}`);
  console.log(`  ratio USS     ${ratio(ours.ussKiB / theirs.ussKiB)}`);
  const parts = (sample: Sample): string =>
    [...sample.ussByProcess]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 4)
      .map(([name, kib]) => `${name} ${(kib / 1024).toFixed(1)}`)
      .join(", ");
  console.log(`  USS by process, MiB: ZUL [${parts(ours)}]; Chromium [${parts(theirs)}]`);
}

await main();
