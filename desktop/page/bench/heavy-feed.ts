/**
 * The heavy feed: the built page in Chromium with the Activity view open, fed 400 records whose
 * payload is 1 MB each, then 60 records whose `type` is 200 kB. Reports the page's heap (after two
 * garbage collections) before and after each feed; the goal is under 50 MB after both. Prints
 * figures, never fails on them.
 */
import type { CDPSession, Page } from "playwright-core";
import { installTestBridge, launchChromium } from "@zul/test-support/browser";
import { servePage } from "@zul/test-support/static-server";
import { waitFor } from "@zul/test-support/wait";
import { startFeeder, type Feeder } from "./feeder.js";

const TOKEN = "bench-token";
const GOAL_MB = 50;

async function heapMb(cdp: CDPSession): Promise<number> {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / 1024 / 1024;
}

const tick = (page: Page): Promise<number> =>
  page.evaluate(() => (window as unknown as { __ZUL_STATUS__: { tick: number } }).__ZUL_STATUS__.tick);

/** Sends `count` records made by `make`, then waits until the page has taken them all; answers the seconds. */
async function feed(page: Page, feeder: Feeder, count: number, make: (i: number) => [string, Record<string, unknown>]) {
  const before = await tick(page);
  const started = Date.now();
  for (let i = 0; i < count; i++) {
    const [type, payload] = make(i);
    feeder.emit(type, payload);
    // Lets the socket drain now and then, as a real stream would.
    if (i % 20 === 19) await new Promise((resolve) => setTimeout(resolve, 10));
  }
  await waitFor(
    "the page to take the feed",
    async () => ((await tick(page)) - before >= count ? true : undefined),
    300_000,
  );
  return (Date.now() - started) / 1000;
}

const server = await servePage();
const feeder = await startFeeder(TOKEN, server.origin);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 460, height: 760 } });
  await installTestBridge(page, TOKEN);
  await page.goto(server.origin + "/");
  await page.locator(".handle").click();
  await page.locator('.panel[data-online="true"]').waitFor();
  await page.getByRole("button", { name: "View all ›" }).click();
  await page.getByText("Live events").waitFor();
  const cdp = await page.context().newCDPSession(page);
  const start = await heapMb(cdp);

  const mb = "x".repeat(1_000_000);
  const bigPayloads = await feed(page, feeder, 400, (i) => ["task.progress", { step: i, blob: mb }]);
  const afterPayloads = await heapMb(cdp);
  const shownTypes = await page.locator(".act-ev").count();

  const longType = "task." + "y".repeat(200_000);
  const bigTypes = await feed(page, feeder, 60, (i) => [longType, { step: i }]);
  const afterTypes = await heapMb(cdp);
  const cut = await page.locator(".act-ev").first().innerText();

  const verdict = (heap: number): string => (heap < GOAL_MB ? "meets goal" : "MISSES goal");
  console.log(`heavy feed into the Activity view (Chromium 460×760, heap after two collections):`);
  console.log(`  start: ${start.toFixed(1)} MB`);
  console.log(
    `  400 records with 1 MB payloads (${bigPayloads.toFixed(1)} s): ${afterPayloads.toFixed(1)} MB ` +
      `(goal < ${GOAL_MB} MB) — ${verdict(afterPayloads)}; ${shownTypes} event rows shown`,
  );
  console.log(
    `  then 60 records with a 200 kB type (${bigTypes.toFixed(1)} s): ${afterTypes.toFixed(1)} MB ` +
      `(goal < ${GOAL_MB} MB) — ${verdict(afterTypes)}; newest row ${cut.length} characters long`,
  );
} finally {
  await browser.close();
  await feeder.close();
  await server.close();
}
