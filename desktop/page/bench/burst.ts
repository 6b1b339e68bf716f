/**
 * The event-burst benchmark: 1,000 `run.*` records a second for 10 seconds plus 20 `task.*` records
 * a second (each costs a work refresh) into the built page in Chromium. Reports the long tasks, the
 * log length and the heap before and after; prints figures, never fails on them.
 */
import { cpus, loadavg } from "node:os";
import type { CDPSession, Page } from "playwright-core";
import { installTestBridge, launchChromium } from "@zul/test-support/browser";
import { servePage } from "@zul/test-support/static-server";
import { waitFor } from "@zul/test-support/wait";
import { startFeeder, type Feeder } from "./feeder.js";

const SECONDS = 10;
const RUN_PER_SECOND = 1000;
const TASK_PER_SECOND = 20;
const TOKEN = "bench-token";

interface ChatReads {
  inFlight: number;
  most: number;
  starts: number[];
}

/** The most requests that started within any one second. */
function mostInOneSecond(starts: number[]): number {
  let most = 0;
  for (let first = 0, last = 0; last < starts.length; last++) {
    while ((starts[last] ?? 0) - (starts[first] ?? 0) >= 1000) first++;
    most = Math.max(most, last - first + 1);
  }
  return most;
}

interface PageFigures {
  tick: number;
  log: number;
  online: boolean;
}

async function heapMb(cdp: CDPSession): Promise<number> {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / 1024 / 1024;
}

/** The main thread's busy seconds so far (all tasks, and script alone), as Chromium counts them. */
async function busySeconds(cdp: CDPSession): Promise<{ task: number; script: number }> {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const read = (name: string): number => metrics.find((metric) => metric.name === name)?.value ?? 0;
  return { task: read("TaskDuration"), script: read("ScriptDuration") };
}

const figures = (page: Page): Promise<PageFigures> =>
  page.evaluate(() => (window as unknown as { __ZUL_STATUS__: PageFigures }).__ZUL_STATUS__);

/** Feeds the mix for `seconds` at the asked rates, catching up after timer lateness; answers the count sent. */
async function feed(feeder: Feeder, seconds: number): Promise<number> {
  const started = Date.now();
  let runs = 0;
  let tasks = 0;
  for (;;) {
    const elapsed = Math.min(Date.now() - started, seconds * 1000);
    for (; runs < Math.floor((elapsed * RUN_PER_SECOND) / 1000); runs++) {
      feeder.emit("run.output", { task_id: "task-0", line: `line ${runs} of the burst` });
    }
    for (; tasks < Math.floor((elapsed * TASK_PER_SECOND) / 1000); tasks++) {
      feeder.emit("task.progress", { task_id: "task-1", step: tasks });
    }
    if (elapsed >= seconds * 1000) return runs + tasks;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

const server = await servePage();
const feeder = await startFeeder(TOKEN, server.origin);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 460, height: 760 } });
  await installTestBridge(page, TOKEN);
  await page.addInitScript(() => {
    const w = window as unknown as { longTasks: number[]; chatReads: ChatReads };
    w.longTasks = [];
    // Counts the chat view's own requests: how many at once, and when each started.
    w.chatReads = { inFlight: 0, most: 0, starts: [] };
    const realFetch = window.fetch.bind(window);
    window.fetch = (input, init) => {
      if (!/\/api\/(conversations|chats)/.test(String(input))) return realFetch(input, init);
      const reads = w.chatReads;
      reads.inFlight += 1;
      reads.most = Math.max(reads.most, reads.inFlight);
      reads.starts.push(performance.now());
      return realFetch(input, init).finally(() => (reads.inFlight -= 1));
    };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.longTasks.push(entry.duration);
    }).observe({ type: "longtask", buffered: true });
  });
  await page.goto(server.origin + "/");
  await page.locator(".handle").click();
  await page.locator('.panel[data-online="true"]').waitFor();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");

  // Warm up: fill the log to its cap so "before" is the steady state, not an empty page.
  const warm = await feed(feeder, 1);
  await waitFor("the warm-up records", async () => ((await figures(page)).tick >= warm ? true : undefined), 30_000);
  await page.waitForTimeout(1000);
  const heapBefore = await heapMb(cdp);
  const tickBefore = (await figures(page)).tick;
  const readsBefore = feeder.workReads();
  await page.evaluate(() => void ((window as unknown as { longTasks: number[] }).longTasks.length = 0));

  const busyBefore = await busySeconds(cdp);
  const started = Date.now();
  const sent = await feed(feeder, SECONDS);
  const feedSeconds = (Date.now() - started) / 1000;
  const delivered = await waitFor(
    "every record in the page",
    async () => {
      const now = await figures(page);
      return now.tick - tickBefore >= sent ? now : undefined;
    },
    60_000,
  );
  const caughtUp = (Date.now() - started) / 1000;
  const busyAfter = await busySeconds(cdp);
  await page.waitForTimeout(1000);
  const heapAfter = await heapMb(cdp);
  const longTasks = await page.evaluate(() => (window as unknown as { longTasks: number[] }).longTasks);
  const longest = longTasks.length ? Math.max(...longTasks) : 0;
  const change = ((heapAfter - heapBefore) / heapBefore) * 100;

  console.log(
    `event burst: ${sent} records in ${feedSeconds.toFixed(1)} s; the page had taken them all after ${caughtUp.toFixed(1)} s`,
  );
  console.log(
    `  work-list reads during the burst: ${feeder.workReads() - readsBefore} (task records: ${SECONDS * TASK_PER_SECOND})`,
  );
  console.log(
    `  main thread busy: ${(busyAfter.task - busyBefore.task).toFixed(2)} s of ${caughtUp.toFixed(1)} s (script ${(busyAfter.script - busyBefore.script).toFixed(2)} s)`,
  );
  console.log(`  long tasks over 50 ms: ${longTasks.length}; longest ${longest.toFixed(0)} ms (goal: none)`);
  console.log(`  log length after the burst: ${delivered.log} (goal: 400)`);
  console.log(`  machine load while measuring: ${loadavg()[0]?.toFixed(1)} (1-minute average, ${cpus().length} cores)`);
  console.log(
    `  heap: ${heapBefore.toFixed(2)} MB before, ${heapAfter.toFixed(2)} MB after (${change >= 0 ? "+" : ""}${change.toFixed(1)} %, goal: within 10 %)`,
  );

  // The same burst with a conversation open: the chat re-reads its lists on the stream's news.
  await page.locator("nav.places").getByRole("button", { name: "Chat", exact: true }).click();
  await page.locator('.dir-card[data-card="agent"]').click();
  await page.locator(".chat-body .bubble").first().waitFor();
  await page.evaluate(() => {
    const w = window as unknown as { longTasks: number[]; chatReads: ChatReads };
    w.longTasks.length = 0;
    w.chatReads.most = w.chatReads.inFlight;
    w.chatReads.starts = [];
  });
  const chatTickBefore = (await figures(page)).tick;
  const chatStarted = Date.now();
  const chatSent = await feed(feeder, SECONDS);
  await waitFor(
    "every record in the page with the chat open",
    async () => ((await figures(page)).tick - chatTickBefore >= chatSent ? true : undefined),
    60_000,
  );
  const chatSeconds = (Date.now() - chatStarted) / 1000;
  const chat = await page.evaluate(() => {
    const w = window as unknown as { longTasks: number[]; chatReads: ChatReads };
    return { longTasks: w.longTasks, reads: w.chatReads };
  });
  const chatLongest = chat.longTasks.length ? Math.max(...chat.longTasks) : 0;
  console.log(`chat open during the same burst: ${chatSent} records, taken after ${chatSeconds.toFixed(1)} s`);
  console.log(`  long tasks over 50 ms: ${chat.longTasks.length}; longest ${chatLongest.toFixed(0)} ms (goal: none)`);
  console.log(
    `  the chat's own requests: ${chat.reads.starts.length} in all, ${(chat.reads.starts.length / chatSeconds).toFixed(1)} a second on average, at most ${mostInOneSecond(chat.reads.starts)} in one second (goal: 30), at most ${chat.reads.most} at once (goal: 3)`,
  );
} finally {
  await browser.close();
  await feeder.close();
  await server.close();
}
