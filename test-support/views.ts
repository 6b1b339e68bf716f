import { afterAll, afterEach, beforeAll, beforeEach, expect } from "vitest";
import { Panel, startStack, type OpenOptions, type SeenRequest, type Stack } from "./panel.js";
import { waitFor } from "./wait.js";

export interface OpenPanel {
  stack: Stack;
  panel: Panel;
  /** For a test that feeds malformed records on purpose: after it, the page must have dropped some. */
  expectDrops(): void;
}

/**
 * For a views test file: one stack for the file, and before each test a reset world and a fresh
 * page, opened and online. Read `stack` and `panel` inside the tests. After each test the page must
 * have dropped no record: the simulator and the page's records agree (unless the test fed malformed
 * ones on purpose: then it must have dropped some).
 */
export function usePanelPerTest(options: OpenOptions = {}): OpenPanel {
  let dropsExpected = false;
  const open = {
    expectDrops: () => {
      dropsExpected = true;
    },
  } as Partial<OpenPanel> as OpenPanel;
  beforeAll(async () => {
    open.stack = await startStack();
  });
  afterAll(async () => {
    await open.stack?.stop();
  });
  beforeEach(async () => {
    dropsExpected = false;
    await open.stack.simulator.call("POST", "/_test/reset");
    open.panel = await Panel.openOnline(open.stack, options);
  });
  afterEach(async () => {
    const panel = open.panel;
    if (!panel) return;
    const dropped = panel.page.isClosed() ? {} : await panel.droppedRecords();
    await panel.close();
    if (dropsExpected) expect(Object.keys(dropped), "records the page's schemas dropped").not.toEqual([]);
    else expect(dropped, "records the page's schemas dropped").toEqual({});
  });
  return open;
}

/** The page's requests to `METHOD /path` that the simulator saw, once at least `count` of them arrived. */
export function seenRequests(panel: Panel, method: string, path: string, count = 1): Promise<SeenRequest[]> {
  return waitFor(`${count} × ${method} ${path}`, async () => {
    const found = (await panel.requests()).filter((r) => r.method === method && r.path === path);
    return found.length >= count ? found : undefined;
  });
}
