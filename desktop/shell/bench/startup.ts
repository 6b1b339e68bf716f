/**
 * Start-up to the page's `load` and memory (PSS of the whole process tree) of the idle
 * collapsed panel, median of several runs, beside Debian's Chromium in app mode showing the
 * same built page. A report, not a test: it prints figures and never fails on a goal.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { PAGE_DIST, REPO_ROOT } from "../../../e2e/support/paths.js";
import { waitFor } from "../../../e2e/support/wait.js";
import { startXServer, stopChild, type XServer } from "../../../e2e/support/xserver.js";
import { processTree } from "./process-tree.js";

const RUNS = Number(process.env["ZUL_BENCH_RUNS"] ?? 5);
const SETTLE_MS = 3000; // idle time before memory is read, so start-up work has finished
const BENCH_SHELL = path.join(REPO_ROOT, "build", "shell", "zul-desktop-bench");

interface Sample {
  loadMs: number;
  pssKiB: number;
}

/** PSS of `pid` and every process below it, in KiB. */
function treePss(pid: number): number {
  let total = 0;
  for (const member of processTree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${member}/smaps_rollup`, "utf8");
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return total;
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
  const shell = spawn(BENCH_SHELL, [], {
    env: { ...x.env, ZUL_PROJECT_ROOT: root, XDG_RUNTIME_DIR: runtime },
    stdio: ["ignore", "pipe", "ignore"],
    detached: true,
  });
  let output = "";
  shell.stdout.on("data", (chunk: Buffer) => (output += chunk.toString()));
  try {
    const loaded = await waitFor("the panel page's load", () => /^load (\d+)$/m.exec(output)?.[1], 60_000);
    await settle();
    return { loadMs: Number(loaded) - started, pssKiB: treePss(shell.pid ?? 0) };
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
    return { loadMs: loadEnd - started, pssKiB: treePss(browser.pid ?? 0) };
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
  const ours = { load: median(shell.map((s) => s.loadMs)), pss: median(shell.map((s) => s.pssKiB)) };
  const theirs = { load: median(browser.map((s) => s.loadMs)), pss: median(browser.map((s) => s.pssKiB)) };
  const mib = (kib: number): string => (kib / 1024).toFixed(1);
  const runs = (samples: Sample[]): string => samples.map((s) => s.loadMs).join(", ");
  console.log(`median of ${RUNS} interleaved runs (shell: ${runs(shell)} ms; Chromium: ${runs(browser)} ms)`);
  console.log(`                      start-up to load   PSS, idle collapsed`);
  console.log(`  ZUL shell (WebKit)  ${String(ours.load).padStart(8)} ms        ${mib(ours.pss).padStart(8)} MiB`);
  console.log(`  Chromium --app      ${String(theirs.load).padStart(8)} ms        ${mib(theirs.pss).padStart(8)} MiB`);
  const loadRatio = ours.load / theirs.load;
  const pssRatio = ours.pss / theirs.pss;
  console.log(
    `  ratio               ${loadRatio.toFixed(2).padStart(8)} (goal ≤ 0.80 ${loadRatio <= 0.8 ? "met" : "missed"})` +
      `   ${pssRatio.toFixed(2).padStart(5)} (goal ≤ 0.60 ${pssRatio <= 0.6 ? "met" : "missed"})`,
  );
}

await main();
