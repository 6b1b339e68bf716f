/**
 * The long-diff benchmark: a workspace whose unstaged diff has 5,000 lines, shown in Code mode in
 * the built page in Chromium against the simulator. Reports the time from the click on "Show diff"
 * to the first drawn frame with the diff, to the whole diff drawn, and the long tasks (over 50 ms)
 * on the way. Three rounds; prints figures, never fails on them.
 */
import { cpus, loadavg } from "node:os";
import { Panel, startStack } from "@zul/test-support/panel";

const LINES = 5000;
const ROUNDS = 3;

interface Round {
  firstPaint: number;
  complete: number;
  longTasks: number[];
}

function diffOf(lines: number): string {
  const out = ["diff --git a/src/big.ts b/src/big.ts", "--- a/src/big.ts", "+++ b/src/big.ts"];
  for (let n = 0; out.length < lines; n++) {
    if (n % 40 === 0) out.push(`@@ -${n + 1},40 +${n + 1},40 @@ export function part${n}() {`);
    else
      out.push(`${n % 3 === 0 ? "-" : "+"}  const value${n} = compute(${n}, "a line of ordinary length for a diff");`);
  }
  return out.join("\n");
}

const stack = await startStack();
try {
  const world = await stack.simulator.call<{ workspaces: Record<string, unknown>[] }>("GET", "/_test/world");
  const [first, ...rest] = world.workspaces;
  await stack.simulator.call("PUT", "/_test/world/workspaces", [{ ...first, diff: diffOf(LINES) }, ...rest]);
  const rounds: Round[] = [];
  let whole = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const panel = await Panel.open(stack, { width: 780, height: 900 });
    await panel.openByHandle();
    await panel.waitOnline();
    await panel.goTo("workspace");
    await panel.mode("Code");
    const page = panel.page;
    const button = page.getByRole("button", { name: "Show diff" });
    await button.waitFor();
    await page.evaluate(() => {
      const w = window as unknown as { bench: Round & { start: number } };
      w.bench = { start: 0, firstPaint: 0, complete: 0, longTasks: [] };
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) w.bench.longTasks.push(entry.duration);
      }).observe({ type: "longtask" });
      // The time after the frame that first shows the diff, and after the one that shows all of it.
      const afterFrame = (mark: (at: number) => void): void => {
        requestAnimationFrame(() => setTimeout(() => mark(performance.now() - w.bench.start), 0));
      };
      document.addEventListener("click", () => (w.bench.start = performance.now()), { capture: true, once: true });
      const watch = new MutationObserver(() => {
        const shown = document.querySelector(".code-sliced");
        if (shown && !w.bench.firstPaint) {
          w.bench.firstPaint = -1;
          afterFrame((at) => (w.bench.firstPaint = at));
        }
        if (shown?.getAttribute("data-complete") === "true" && !w.bench.complete) {
          w.bench.complete = -1;
          afterFrame((at) => (w.bench.complete = at));
          watch.disconnect();
        }
      });
      watch.observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await button.click();
    await page.waitForFunction(() => (window as unknown as { bench: Round }).bench.complete > 0, undefined, {
      timeout: 60_000,
    });
    // Long-task entries arrive after their task; give them a moment.
    await page.waitForTimeout(300);
    rounds.push(await page.evaluate(() => (window as unknown as { bench: Round }).bench));
    if (round === ROUNDS - 1) {
      // For comparison: the same text put into one output block and laid out in a single task.
      whole = await page.evaluate((text) => {
        const started = performance.now();
        const block = document.createElement("pre");
        block.className = "out";
        block.textContent = text;
        document.querySelector(".body")?.append(block);
        void block.getBoundingClientRect().height;
        return performance.now() - started;
      }, diffOf(LINES));
    }
    await panel.close();
  }
  const worst = (pick: (round: Round) => number): number => Math.max(...rounds.map(pick));
  const longest = worst((round) => (round.longTasks.length ? Math.max(...round.longTasks) : 0));
  console.log(`5,000-line diff in Code mode (${ROUNDS} rounds, worst shown):`);
  console.log(`  time to first paint: ${worst((r) => r.firstPaint).toFixed(0)} ms after the click`);
  console.log(`  whole diff drawn: ${worst((r) => r.complete).toFixed(0)} ms after the click`);
  console.log(
    `  long tasks over 50 ms: ${worst((r) => r.longTasks.length)}; longest ${longest ? `${longest.toFixed(0)} ms` : "none"} (goal: none)`,
  );
  console.log(`  for comparison, the whole diff laid out in one task: ${whole.toFixed(0)} ms`);
  console.log(`  machine load while measuring: ${loadavg()[0]?.toFixed(1)} (1-minute average, ${cpus().length} cores)`);
} finally {
  await stack.stop();
}
