/**
 * A control plane that hangs: it accepts connections and answers nothing for 60 s (the simulator
 * frozen), then answers again. The page must give up with the unreachable text instead of waiting,
 * keep only a few requests open however long the hang, and be online again within one retry.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";
import { CONTROL_PLANE } from "@zul/test-support/simulator";

const HANG_MS = 60_000;
/** The page tries again this long after a failed start. */
const RETRY_MS = 4000;
const UNREACHABLE = "ZUL control plane is not running (start .tools/start-zul.sh)";

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
});
afterAll(async () => {
  stack?.simulator.thaw();
  await stack?.stop();
});

test(
  "60 s of a hanging control plane: few requests open, the unreachable text, online within one retry after",
  { timeout: HANG_MS + 60_000 },
  async () => {
    stack.simulator.freeze();
    const panel = await Panel.open(stack);
    const open = new Set<unknown>();
    let mostOpen = 0;
    let started = 0;
    panel.page.on("request", (request) => {
      if (!request.url().startsWith(CONTROL_PLANE)) return;
      started += 1;
      open.add(request);
      mostOpen = Math.max(mostOpen, open.size);
    });
    const settle = (request: unknown): void => void open.delete(request);
    panel.page.on("requestfinished", settle);
    panel.page.on("requestfailed", settle);
    await panel.openByHandle();

    const hangStarted = Date.now();
    await expect.poll(() => panel.strips(), { timeout: 20_000 }).toContain(UNREACHABLE);
    const givenUpAfter = Date.now() - hangStarted;
    await panel.page.waitForTimeout(HANG_MS - (Date.now() - hangStarted));

    stack.simulator.thaw();
    const thawed = Date.now();
    await panel.waitOnline();
    const recoveredAfter = Date.now() - thawed;
    expect(await panel.strips()).toEqual([]);

    console.log(
      `hang of ${HANG_MS / 1000} s: unreachable text after ${(givenUpAfter / 1000).toFixed(1)} s; ` +
        `${started} requests started, at most ${mostOpen} open at once; online ${(recoveredAfter / 1000).toFixed(1)} s after the control plane answered again`,
    );
    // One read of each kind at most: the work lists (3), devices and engine (2), sessions, the probe.
    expect(mostOpen).toBeLessThanOrEqual(7);
    expect(recoveredAfter).toBeLessThanOrEqual(RETRY_MS + 2000);
    await panel.close();
  },
);
