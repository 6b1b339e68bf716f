/**
 * The stream soak: the built page in Chromium against the real simulator for ten minutes of
 * events (after a minute of the same traffic to warm up), with the stream dropped every 20 s and
 * the simulator restarted once halfway (new token, numbers from 1 again). Counts the records the page took against those the simulators stored
 * (0 lost and 0 twice is the goal) and samples the heap each minute (goal: flat). Prints figures,
 * never fails on them. SOAK_SECONDS shortens it for a quick look.
 */
import type { CDPSession, Page } from "playwright-core";
import { installTestBridge, launchChromium } from "@zul/test-support/browser";
import { startSimulator, type RunningSimulator } from "@zul/test-support/simulator";
import { servePage } from "@zul/test-support/static-server";
import { waitFor } from "@zul/test-support/wait";

const SECONDS = Number(process.env["SOAK_SECONDS"] ?? 600);
const DROP_EVERY_MS = 20_000;
const EMIT_EVERY_MS = 250;
const PER_EMIT = 3;
const HEAP_EVERY_MS = Math.min(60_000, (SECONDS * 1000) / 5);
const WARM_UP_MS = Math.min(60_000, (SECONDS * 1000) / 4);
const TYPES = ["task.progress", "run.output", "skill.used", "claude.output.delta", "approval.updated"];

interface PageStatus {
  tick: number;
  newest: number;
  online: boolean;
  dropped: Record<string, number>;
}

const status = (page: Page): Promise<PageStatus> =>
  page.evaluate(() => (window as unknown as { __ZUL_STATUS__: PageStatus }).__ZUL_STATUS__);

async function heapMb(cdp: CDPSession): Promise<number> {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / 1024 / 1024;
}

const newestSeq = async (sim: RunningSimulator): Promise<number> =>
  (await sim.call<{ seq: number }[]>("GET", "/api/events?since=0&limit=1"))[0]?.seq ?? 0;

/** Waits until the page has taken the simulator's newest record; answers whether it did in time. */
async function caughtUp(page: Page, sim: RunningSimulator, ms: number): Promise<boolean> {
  const newest = await newestSeq(sim);
  return waitFor("the page to catch up", async () => ((await status(page)).newest >= newest ? true : undefined), ms)
    .then(() => true)
    .catch(() => false);
}

const server = await servePage();
let sim = await startSimulator({ testOrigin: server.origin });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 460, height: 760 } });
  await installTestBridge(page, sim.token);
  await page.goto(server.origin + "/");
  await page.locator(".handle").click();
  await page.locator('.panel[data-online="true"]').waitFor();
  const cdp = await page.context().newCDPSession(page);

  // Warm up with the same traffic, drops included, so the first heap figure is the steady state
  // (the log full at its 400, every path the soak takes run once), not a page that just started.
  await sim.call("POST", "/_test/emit", { type: "soak.warm_up", payload: {}, count: 500 });
  const warmUntil = Date.now() + WARM_UP_MS;
  for (let round = 0; Date.now() < warmUntil; round++) {
    await sim.call("POST", "/_test/emit", { type: TYPES[round % TYPES.length], payload: {}, count: PER_EMIT });
    if (round % (DROP_EVERY_MS / EMIT_EVERY_MS) === 0) await sim.call("POST", "/_test/drop-streams");
    await new Promise((resolve) => setTimeout(resolve, EMIT_EVERY_MS));
  }
  await caughtUp(page, sim, 30_000);
  await page.waitForTimeout(2000);
  // The count starts at a record the page is known to have taken.
  const start = await sim.call<{ seq: number }>("POST", "/_test/emit", { type: "soak.start", payload: {} });
  await waitFor("the start record", async () => ((await status(page)).newest >= start.seq ? true : undefined));
  const tickAtStart = (await status(page)).tick;
  const heap: number[] = [await heapMb(cdp)];

  let stored = 0;
  let drops = 0;
  let restarted = false;
  let caughtUpBeforeRestart = true;
  let emitted = 0;
  const began = Date.now();
  let nextDrop = began + DROP_EVERY_MS;
  let nextHeap = began + HEAP_EVERY_MS;
  for (let round = 0; Date.now() - began < SECONDS * 1000; round++) {
    const type = TYPES[round % TYPES.length] as string;
    await sim.call("POST", "/_test/emit", { type, payload: { n: round }, count: PER_EMIT });
    emitted += PER_EMIT;
    if (Date.now() >= nextDrop) {
      await sim.call("POST", "/_test/drop-streams");
      drops += 1;
      nextDrop += DROP_EVERY_MS;
    }
    if (!restarted && Date.now() - began >= (SECONDS * 1000) / 2) {
      // What a control plane stored but could not send before it stopped is lost to any client;
      // the page is given the time to take it, so the count is about the page.
      caughtUpBeforeRestart = await caughtUp(page, sim, 20_000);
      stored += (await newestSeq(sim)) - start.seq;
      await sim.stop();
      sim = await startSimulator({ testOrigin: server.origin });
      // The shell reads the new token file.
      await page.evaluate((token) => {
        (window as unknown as { __bridgeAnswers: Record<string, unknown> }).__bridgeAnswers["local_token"] = {
          value: token,
        };
      }, sim.token);
      restarted = true;
    }
    if (Date.now() >= nextHeap) {
      heap.push(await heapMb(cdp));
      nextHeap += HEAP_EVERY_MS;
    }
    await new Promise((resolve) => setTimeout(resolve, EMIT_EVERY_MS));
  }
  const caughtUpAtEnd = await caughtUp(page, sim, 60_000);
  stored += await newestSeq(sim);
  await page.waitForTimeout(1000);
  heap.push(await heapMb(cdp));
  const end = await status(page);
  const took = end.tick - tickAtStart;
  const minutes = (Date.now() - began) / 60_000;

  console.log(
    `stream soak: ${minutes.toFixed(1)} min, ${emitted} records emitted by the test, ${stored} stored by the two simulators; ` +
      `${drops} stream drops, 1 restart (caught up before it: ${caughtUpBeforeRestart}, at the end: ${caughtUpAtEnd})`,
  );
  console.log(
    `  the page took ${took}: ${Math.max(0, stored - took)} lost, ${Math.max(0, took - stored)} twice (goal: 0 and 0)`,
  );
  console.log(`  records dropped at the page's edge: ${JSON.stringify(end.dropped)}`);
  const first = heap[0] ?? 0;
  const last = heap.at(-1) ?? 0;
  const secondHalf = heap.slice(Math.floor(heap.length / 2));
  console.log(
    `  heap after GC: ${heap.map((mb) => mb.toFixed(2)).join(", ")} MB — ${last >= first ? "+" : ""}${(((last - first) / first) * 100).toFixed(1)} % (goal: within 10 %); ` +
      `second half within ${(Math.max(...secondHalf) - Math.min(...secondHalf)).toFixed(2)} MB`,
  );
} finally {
  await browser.close();
  await sim.stop();
  await server.close();
}
