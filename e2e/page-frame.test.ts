import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";
import { waitFor } from "@zul/test-support/wait";

let stack: Stack;
let panel: Panel;

beforeAll(async () => {
  stack = await startStack();
});
afterAll(async () => {
  await stack?.stop();
});
beforeEach(async () => {
  await stack.simulator.call("POST", "/_test/reset");
  panel = await Panel.open(stack);
});
afterEach(async () => {
  await panel?.close();
});

describe("window modes", () => {
  test("the page starts collapsed without keepSize and asks for capture exclusion once", async () => {
    expect(await panel.modeAfter(1)).toBe("collapsed/false");
    await waitFor("set_capture_exclusion", async () =>
      (await panel.calls("set_capture_exclusion")).length ? 1 : undefined,
    );
    expect(await panel.calls("set_capture_exclusion")).toEqual([{}]);
  });

  test("the handle opens wide for Web while the hotkey opens at normal width", async () => {
    await panel.openByHandle();
    expect(await panel.modeAfter(2)).toBe("expanded/false");
    await panel.goTo("workspace");
    await panel.mode("Web");
    expect(await panel.modeAfter(3)).toBe("wide/false");
    await panel.collapse();
    expect(await panel.modeAfter(4)).toBe("collapsed/false");
    await panel.toggle();
    expect(await panel.modeAfter(5)).toBe("expanded/false");
    await expect.poll(() => panel.isOpen()).toBe(true);
    await panel.toggle();
    expect(await panel.modeAfter(6)).toBe("collapsed/false");
    await panel.openByHandle();
    expect(await panel.modeAfter(7)).toBe("wide/false");
  });

  test("a grip drag keeps the size until the panel collapses", async () => {
    await panel.openByHandle();
    const grip = panel.page.locator('[data-grip="West"]');
    await grip.hover();
    await panel.page.mouse.down({ button: "right" });
    await panel.page.mouse.up({ button: "right" });
    await panel.page.mouse.down();
    await panel.page.mouse.up();
    expect(await panel.calls("startResizeDrag")).toEqual([{ direction: "West" }]);
    await panel.goTo("workspace");
    await panel.mode("Code");
    expect(await panel.modeAfter(3)).toBe("wide/true");
    await panel.mode("Chat");
    expect(await panel.modeAfter(4)).toBe("expanded/true");
    await panel.collapse();
    expect(await panel.modeAfter(5)).toBe("collapsed/false");
    await panel.toggle();
    expect(await panel.modeAfter(6)).toBe("expanded/false");
  });

  test.each([
    [460, 700],
    [780, 760],
  ])("at %i×%i a press in the margin beside the panel's visible edge starts its resize drag", async (width, height) => {
    await panel.close();
    panel = await Panel.open(stack, { width, height });
    await panel.openByHandle();
    const edge = await panel.page.locator(".panel").boundingBox();
    if (!edge) throw new Error("the panel is not drawn");
    // Half-way through the margin outside each edge, and just inside the edge.
    const presses: [string, number, number][] = [
      ["West", edge.x / 2, height / 2],
      ["West", edge.x + 2, height / 2],
      ["North", width / 3, edge.y / 2],
      ["South", width / 3, (edge.y + edge.height + height) / 2],
      ["NorthWest", edge.x / 2, edge.y / 2],
    ];
    for (const [, x, y] of presses) {
      await panel.page.mouse.move(x, y);
      await panel.page.mouse.down();
      await panel.page.mouse.up();
    }
    expect(await panel.calls("startResizeDrag")).toEqual(presses.map(([direction]) => ({ direction })));
  });

  test("a new pending remote-control request opens the panel once", async () => {
    await panel.modeAfter(1);
    await stack.simulator.call("POST", "/_test/remote-request", { viewer_name: "Pixel 8" });
    await panel.page.locator(".panel").waitFor();
    expect(await panel.modeAfter(2)).toBe("expanded/false");
    await panel.collapse();
    await stack.simulator.call("DELETE", "/_test/requests");
    await waitFor("two more session polls", async () => {
      const polls = (await panel.requests()).filter((seen) => seen.path === "/api/remote");
      return polls.length >= 2 ? true : undefined;
    });
    await expect.poll(() => panel.isOpen()).toBe(false);
    expect(await panel.modes()).toEqual(["collapsed/false", "expanded/false", "collapsed/false"]);
  });
});

describe("keys", () => {
  test("Escape closes an open sheet first and collapses the panel next", async () => {
    await panel.openByHandle();
    await panel.page.getByRole("button", { name: "Settings" }).click();
    await panel.page.locator(".sheet").waitFor();
    await panel.page.keyboard.press("Escape");
    await panel.page.locator(".sheet").waitFor({ state: "detached" });
    await expect.poll(() => panel.isOpen()).toBe(true);
    await panel.page.keyboard.press("Escape");
    await panel.handle().waitFor();
    expect((await panel.modes()).at(-1)).toBe("collapsed/false");
  });

  test.each(["Control+r", "Control+Shift+R", "F5"])("%s refreshes the work lists without reloading", async (keys) => {
    await panel.waitOnline();
    await panel.page.evaluate(() => {
      const w = window as unknown as { marker: boolean; refreshes: number; prevented: boolean[] };
      w.marker = true;
      w.refreshes = 0;
      w.prevented = [];
      addEventListener("zul:refresh", () => w.refreshes++);
      addEventListener("keydown", (event) => w.prevented.push(event.defaultPrevented));
    });
    await stack.simulator.call("DELETE", "/_test/requests");
    await panel.page.keyboard.press(keys);
    const state = await panel.page.evaluate(() => {
      const w = window as unknown as { marker: boolean; refreshes: number; prevented: boolean[] };
      return { marker: w.marker, refreshes: w.refreshes, prevented: w.prevented };
    });
    expect([state.marker, state.refreshes, state.prevented.at(-1)]).toEqual([true, 1, true]);
    await waitFor("the work lists re-read", async () => {
      const paths = (await panel.requests()).map((seen) => seen.path);
      return ["/api/tasks", "/api/approvals", "/api/claude/runs"].every((path) => paths.includes(path))
        ? true
        : undefined;
    });
  });
});

describe("what the frame shows", () => {
  test("the talk button hides on the chat place and in the Chat and Voice modes", async () => {
    await panel.openByHandle();
    const shown: Record<string, boolean> = {};
    for (const place of ["Home", "Work", "Chat", "More"] as const) {
      await panel.goTo(place);
      shown[`place ${place}`] = await panel.page.locator(".fab").isVisible();
    }
    await panel.goTo("workspace");
    for (const mode of ["Chat", "Voice", "Code", "Web", "Work", "Mind"]) {
      await panel.mode(mode);
      shown[`mode ${mode}`] = await panel.page.locator(".fab").isVisible();
    }
    expect(shown).toEqual({
      "place Home": true,
      "place Work": true,
      "place Chat": false,
      "place More": true,
      "mode Chat": false,
      "mode Voice": false,
      "mode Code": true,
      "mode Web": true,
      "mode Work": true,
      "mode Mind": true,
    });
  });

  test("a pending approval makes the handle pulse red; an active session does even when the colour is green, and the chip says the screen is shared", async () => {
    await panel.waitOnline();
    await stack.simulator.call("PUT", "/_test/world/approvals", [APPROVAL]);
    await expect.poll(() => panel.handle().getAttribute("class")).toBe("handle b-red pulse");
    expect(await panel.handle().getAttribute("style")).toContain("var(--red)");

    await stack.simulator.call("PUT", "/_test/world/approvals", []);
    await stack.simulator.call("PUT", "/_test/world/runs", []);
    await stack.simulator.call("PUT", "/_test/world/tasks", []);
    await stack.simulator.call("PUT", "/_test/world/remote_sessions", [SHARING]);
    await stack.simulator.call("POST", "/_test/emit", { type: "task.state_changed", payload: { to: "COMPLETED" } });
    await expect
      .poll(() => panel.handle().getAttribute("aria-label"), { timeout: 6000 })
      .toBe("This screen is being shared — open ZUL");
    expect(await panel.handle().getAttribute("class")).toBe("handle b-red pulse");
    expect(await panel.handle().getAttribute("title")).toBe("Your screen is being shared");
    await panel.openByHandle();
    // The chip says what matters more than the fresh success: this screen is being watched.
    const chip = panel.page.locator(".panel .chip");
    expect([await chip.getAttribute("data-colour"), await chip.innerText()]).toEqual(["red", "SCREEN SHARED"]);
  });

  test("paused and unreachable engine strips, and Resume", async () => {
    await panel.openByHandle();
    await panel.waitOnline();
    const world = await stack.simulator.call<{ engine: Record<string, unknown> }>("GET", "/_test/world");
    await stack.simulator.call("PUT", "/_test/world/engine", {
      ...world.engine,
      model: "qwen2.5:14b",
      model_reachable: false,
      paused: true,
      reason: "Quiet hours",
    });
    await expect
      .poll(() => panel.strips())
      .toEqual([
        "The local model isn’t answering (qwen2.5:14b) — start Ollama, or nothing can run.",
        "ZUL is paused: Quiet hours. New work will not start.\nResume",
      ]);
    await panel.page.getByRole("button", { name: "Resume" }).click();
    await expect.poll(async () => (await panel.strips()).some((text) => text.startsWith("ZUL is paused"))).toBe(false);
    const resumes = (await panel.requests()).filter((seen) => seen.path === "/api/engine/resume");
    expect(resumes).toEqual([expect.objectContaining({ method: "POST", authorised: true })]);
  });
});

describe("collapse and reopen", () => {
  test("the panel reopens where it was: schedule draft, armed Stop ZUL, typed key and open chat, none polled meanwhile", async () => {
    await stack.simulator.call("PUT", "/_test/world/remote_sessions", [SHARING]);
    await panel.openByHandle();
    await panel.waitOnline();
    const page = panel.page;
    await panel.goTo("Work");
    await page.getByRole("button", { name: "Add schedule" }).click();
    await page.getByPlaceholder("Morning summary").fill("Inbox sweep");
    await page.locator(".appr-remote-live").getByRole("button", { name: "Chat" }).click();
    await page.getByPlaceholder("Message Pixel 8…").fill("one moment");
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("button", { name: "Quit ZUL" }).click();
    await page.getByLabel("Key for BILLING_API_KEY").fill("half-typed");

    const count = async (path: string): Promise<number> =>
      (await panel.requests()).filter((r) => r.method === "GET" && r.path === path).length;
    await waitFor("the chat's first read", async () =>
      (await count("/api/remote/rs-e2e/chat")) > 0 ? true : undefined,
    );
    await panel.toggle();
    await panel.handle().waitFor();
    const chatReads = await count("/api/remote/rs-e2e/chat");
    // The frame's own session poll runs on; three of its rounds are more than two chat intervals.
    const sessionPolls = await count("/api/remote");
    await waitFor(
      "three session polls",
      async () => ((await count("/api/remote")) >= sessionPolls + 3 ? true : undefined),
      12_000,
    );
    expect(await count("/api/remote/rs-e2e/chat")).toBe(chatReads);

    await panel.openByHandle();
    expect(await page.getByRole("button", { name: "Stop ZUL and the phone link" }).isVisible()).toBe(true);
    expect(await page.getByLabel("Key for BILLING_API_KEY").inputValue()).toBe("half-typed");
    await page.getByRole("button", { name: "Close settings" }).click();
    expect(await page.getByPlaceholder("Morning summary").inputValue()).toBe("Inbox sweep");
    expect(await page.getByPlaceholder("Message Pixel 8…").inputValue()).toBe("one moment");
    await waitFor("a chat read on reopening", async () =>
      (await count("/api/remote/rs-e2e/chat")) > chatReads ? true : undefined,
    );
  });

  test("a fetched report is still there after collapse and reopen, and is not fetched again", async () => {
    await panel.openByHandle();
    await panel.waitOnline();
    const page = panel.page;
    await panel.goTo("More");
    await page
      .getByRole("button", { name: /^Reports/ })
      .first()
      .click();
    await page.getByRole("button", { name: "Report", exact: true }).click();
    const report = page.locator('.body[data-overlay="reports"] pre.out');
    await report.waitFor();
    const text = await report.innerText();
    expect(text.length).toBeGreaterThan(0);
    await panel.collapse();
    await panel.openByHandle();
    expect(await report.innerText()).toBe(text);
    const fetched = (await panel.requests()).filter((r) => r.path.startsWith("/api/reports"));
    expect(fetched).toHaveLength(1);
  });
});

describe("event stream", () => {
  const status = () =>
    panel.page.evaluate(() => (window as unknown as { __ZUL_STATUS__: { tick: number; log: number } }).__ZUL_STATUS__);

  // Records emitted before the page's sequence probe are, by design, not replayed: wait for the probe
  // so the emitted record is one the page must receive.
  const probes = async () =>
    (await panel.requests()).filter((seen) => seen.path === "/api/events" && seen.query.includes("limit=1")).length;

  test("after a dropped stream the page resumes after what it has seen, without replaying old records", async () => {
    await panel.waitOnline();
    await expect.poll(probes).toBeGreaterThan(0);
    await stack.simulator.call("POST", "/_test/emit", { type: "run.output", payload: { line: "before" } });
    await expect.poll(async () => (await status()).tick).toBeGreaterThan(0);
    const before = (await status()).tick;
    const probesBefore = await probes();
    await stack.simulator.call("POST", "/_test/drop-streams");
    await panel.waitOnline(false);
    await expect.poll(probes, { timeout: 15_000 }).toBeGreaterThan(probesBefore);
    await stack.simulator.call("POST", "/_test/emit", { type: "run.output", payload: { line: "after" } });
    await expect.poll(async () => (await status()).tick).toBe(before + 1);
  });
});

describe("accent at page start", () => {
  test.each([
    ["the shell's accent wins", { value: "teal" }, "pink", "teal", "rgb(13, 148, 136)"],
    ["a failing shell keeps the stored one", { error: "no shell" }, "pink", "pink", "rgb(236, 72, 153)"],
    ["nothing saved means navy", { value: null }, "pink", "navy", "rgb(0, 29, 125)"],
  ])("%s", async (_name, outcome, stored, accent, fab) => {
    await panel.close();
    panel = await Panel.open(stack, {
      answers: { load_accent: outcome },
      beforeLoad: `localStorage.setItem("zul.accent.v2", ${JSON.stringify(stored)})`,
    });
    await expect.poll(() => panel.page.locator("html").getAttribute("data-accent")).toBe(accent);
    await panel.openByHandle();
    expect(await panel.page.locator(".fab").evaluate((fabButton) => getComputedStyle(fabButton).backgroundColor)).toBe(
      fab,
    );
    expect(await panel.page.evaluate(() => localStorage.getItem("zul.accent.v2"))).toBe(accent);
  });
});

// Last: the outage takes the simulator away for a while.
describe("outage", () => {
  test("the control plane going down shows why, and the panel recovers when it is back", async () => {
    await panel.openByHandle();
    await panel.waitOnline();
    await stack.simulator.call("POST", "/_test/outage", { duration_ms: 5000 });
    await expect
      .poll(() => panel.strips(), { timeout: 15_000 })
      .toContain("ZUL control plane is not running (start .tools/start-zul.sh)");
    await panel.waitOnline();
    expect(await panel.strips()).toEqual([]);
  });
});

const APPROVAL = {
  id: "ap-e2e",
  tool: "shell",
  action: "run a command",
  risk: "HIGH",
  target: "rm -rf build",
  workspace: null,
  reason: "Deletes files",
  detail: null,
  created_at: Math.floor(Date.now() / 1000),
  task_id: null,
  device: "this-pc",
};

const SHARING = {
  id: "rs-e2e",
  state: "active",
  viewer_name: "Pixel 8",
  from_device_id: "phone-1",
  requested_mode: "view",
  mode: "view",
  idle_timeout: 300,
  last_activity: Math.floor(Date.now() / 1000),
  idle_left: 300,
  requested_at: Math.floor(Date.now() / 1000),
};
