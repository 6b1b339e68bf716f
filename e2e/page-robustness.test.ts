/**
 * The page against answers that do not fit: each malformed answer found in review, and a few
 * hundred records of random shape, fed through the simulator's test control. The panel must keep
 * answering, the other views must keep working, and no error may escape.
 */
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";
import { waitFor } from "@zul/test-support/wait";

let stack: Stack;
let panel: Panel;

/** Collects every error that escapes the page's own handling, from the first script on. */
const CATCH_ESCAPED_ERRORS = `
  window.__escaped = [];
  window.addEventListener("error", (event) => window.__escaped.push(String(event.message)));
  window.addEventListener("unhandledrejection", (event) => window.__escaped.push("unhandled: " + String(event.reason)));
`;

const escaped = (): Promise<string[]> =>
  panel.page.evaluate(() => (window as unknown as { __escaped: string[] }).__escaped);

const simulator = () => stack.simulator;
const fault = (path: string, answer: { body?: unknown; text?: string }) =>
  simulator().call("POST", "/_test/faults", { path, method: "GET", status: 200, ...answer });
const clearFaults = () => simulator().call("DELETE", "/_test/faults");
const emit = (type: string, extra: Record<string, unknown> = {}) =>
  simulator().call("POST", "/_test/emit", { type, payload: {}, ...extra });

beforeAll(async () => {
  stack = await startStack();
});
afterAll(async () => {
  await stack?.stop();
});
beforeEach(async () => {
  await simulator().call("POST", "/_test/reset");
});
afterEach(async () => {
  await clearFaults();
  await panel?.close();
});

async function openPanel(): Promise<void> {
  panel = await Panel.open(stack, { beforeLoad: CATCH_ESCAPED_ERRORS });
  await panel.openByHandle();
}

/** Walks through the places, a workspace mode, an overlay and the settings sheet, as a user would. */
async function visitViews(): Promise<void> {
  const page = panel.page;
  await panel.goTo("Work");
  await page.locator(".pagetitle h1", { hasText: "Work" }).waitFor();
  await panel.goTo("Chat");
  await panel.goTo("workspace");
  await panel.mode("Mind");
  await panel.goTo("More");
  await panel.goTo("Home");
  await page.getByRole("button", { name: "Activity ›" }).click();
  await page.locator('[data-overlay="activity"]').waitFor();
  await panel.goTo("Home");
  await page.getByRole("button", { name: "Settings" }).click();
  const sheet = page.locator('.sheet[aria-label="Settings"]');
  await sheet.waitFor();
  await page.keyboard.press("Escape");
  await sheet.waitFor({ state: "detached" });
}

/** The panel still answers: it collapses and opens again, and Home draws its greeting. */
async function expectPanelAnswers(): Promise<void> {
  await panel.collapse();
  await panel.openByHandle();
  await panel.goTo("Home");
  await panel.page.locator(".home-hero h1").waitFor();
  expect(await escaped()).toEqual([]);
}

/** After the faults are gone, the world's own tasks show again on Home. */
async function expectRecovery(): Promise<void> {
  await clearFaults();
  await emit("task.created");
  await panel.waitOnline();
  const world = await simulator().call<{ tasks: { title: string }[] }>("GET", "/_test/world");
  const title = world.tasks[0]?.title ?? "";
  await panel.page.locator(".home-hero").waitFor();
  await waitFor(`the task "${title}" on Home`, async () =>
    (await panel.page.getByText(title, { exact: true }).count()) > 0 ? true : undefined,
  );
  expect(await escaped()).toEqual([]);
}

const ENGINE = { model: "qwen3:8b", model_reachable: true, paused: false, reason: null };

/** Each answer that reviews found to break the panel, with the event that makes the page read it. */
const MALFORMED: [string, string, { body?: unknown; text?: string }, string][] = [
  ["tasks [null]", "/api/tasks", { body: [null] }, "task.created"],
  ["tasks [{id}]", "/api/tasks", { body: [{ id: "t-bare" }] }, "task.created"],
  ["a task whose state is 5", "/api/tasks", { body: [{ id: "t-5", title: "Five", state: 5 }] }, "task.created"],
  [
    "a task whose title is null",
    "/api/tasks",
    { body: [{ id: "t-n", title: null, state: "EXECUTING" }] },
    "task.created",
  ],
  ["runs [null]", "/api/claude/runs", { body: [null] }, "task.created"],
  ["devices [null]", "/api/devices", { body: [null] }, "device.updated"],
  ["engine skills as a text", "/api/engine", { body: { ...ENGINE, skills: { skills: "abc" } } }, "skill.used"],
  ["a null memory entry", "/api/engine", { body: { ...ENGINE, memory: { memory: null } } }, "memory.updated"],
  ["cron {jobs: 'abc'}", "/api/cron", { body: { jobs: "abc" } }, "cron.updated"],
  ["skills {skills: 'abc'}", "/api/skills", { body: { skills: "abc" } }, "skill.used"],
  ["remote sessions [null]", "/api/remote", { body: [null] }, "remote.updated"],
  ["memory as a list", "/api/memory", { body: [null] }, "memory.updated"],
  [
    "tasks as an HTML page",
    "/api/tasks",
    { text: "<html><body><h1>502 Bad Gateway</h1></body></html>" },
    "task.created",
  ],
];

describe("malformed answers", () => {
  test("all at once at start-up: the handle shows, every view opens, and good answers bring the lists back", async () => {
    for (const [, path, answer] of MALFORMED.filter(([name]) => !name.includes("HTML"))) await fault(path, answer);
    await openPanel();
    await visitViews();
    await expectPanelAnswers();
    await expectRecovery();
  });

  test("one after another mid-session: the panel keeps answering and recovers after each", async () => {
    await openPanel();
    await panel.waitOnline();
    for (const [name, path, answer, event] of MALFORMED) {
      await fault(path, answer);
      await emit(event);
      await visitViews();
      expect(await escaped(), name).toEqual([]);
      await expectPanelAnswers();
      await expectRecovery();
    }
    // Thirteen rounds through every view: on a busy machine that alone can take over a minute.
  }, 180_000);

  test("a 200 answer with an HTML body is an error the panel shows, not an empty online panel", async () => {
    await fault("/api/tasks", { text: "<html><body>proxy login</body></html>" });
    await openPanel();
    await expect.poll(() => panel.strips(), { timeout: 15_000 }).toContainEqual(expect.stringContaining("not JSON"));
    expect(await panel.page.locator('[data-online="false"]').count()).toBeGreaterThan(0);
    await clearFaults();
    await panel.waitOnline();
  });

  test("a stream record with an impossible time shows in the live events without breaking them", async () => {
    await openPanel();
    await panel.waitOnline();
    await emit("task.created", { ts: 1e16 });
    await emit("task.progress");
    await panel.page.getByRole("button", { name: "Activity ›" }).click();
    await panel.page.locator('[data-overlay="activity"]').getByText("task.progress").first().waitFor();
    await expectPanelAnswers();
  });
});

/** A small deterministic generator, so a failure can be replayed from its seed. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

const HOSTILE_TEXTS = ["", "..", ".", "../engine/pause?", "<img src=x onerror=alert(1)>", "invoice\u202Efdp.exe"];

function randomValue(next: () => number, depth = 0): unknown {
  const pick = <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)] as T;
  const kind = Math.floor(next() * (depth > 2 ? 8 : 10));
  switch (kind) {
    case 0:
      return null;
    case 1:
      return next() < 0.5;
    case 2:
      return pick([0, -1, 1.5, 1e16, -1e16, 2 ** 53, Math.floor(next() * 2e9)]);
    case 3:
      return pick(HOSTILE_TEXTS);
    case 4:
      return "x".repeat(Math.floor(next() * 3000));
    case 5:
      return pick(["EXECUTING", "COMPLETED", "pending", "active", "running", "phone", "claude", "LOW"]);
    case 6:
      return `id-${Math.floor(next() * 50)}`;
    case 7:
      return undefined;
    case 8:
      return Array.from({ length: Math.floor(next() * 4) }, () => randomValue(next, depth + 1));
    default:
      return randomRecord(next, ["a", "skills", "memory", "params", "text"], depth + 1);
  }
}

function randomRecord(next: () => number, members: readonly string[], depth = 0): Record<string, unknown> {
  const record: Record<string, unknown> = {};
  for (const member of members) if (next() < 0.8) record[member] = randomValue(next, depth);
  return record;
}

const MEMBERS = {
  task: ["id", "title", "state", "executor", "updated_at"],
  run: ["task_id", "status", "mode", "current_activity", "tool_calls"],
  approval: ["id", "tool", "action", "risk", "target", "workspace", "reason", "detail", "created_at"],
  device: ["id", "name", "self", "online", "device_type", "zul_address", "last_seen", "admin"],
  session: ["id", "state", "viewer_name", "requested_mode", "mode", "idle_left"],
  job: ["id", "name", "prompt", "schedule", "state", "next_run"],
  skill: ["name", "state", "description", "created_by", "uses", "pinned"],
  tool: ["id", "name", "version", "status", "note", "spec", "read_only", "credentials", "code", "runs", "last_ok"],
  engine: [
    "model",
    "model_reachable",
    "paused",
    "reason",
    "skills",
    "tools",
    "context_length",
    "unavailable",
    "memory",
  ],
} as const;

describe("records of random shape", () => {
  test("a few hundred of them in every list and object the page reads, and random stream records", async () => {
    const next = random(20261214);
    const records = (members: readonly string[], count: number) =>
      Array.from({ length: count }, () => (next() < 0.1 ? randomValue(next) : randomRecord(next, members)));
    let fed = 0;
    const list = (members: readonly string[], count = 40) => {
      fed += count;
      return records(members, count);
    };
    await openPanel();
    await panel.waitOnline();
    await fault("/api/tasks", { body: list(MEMBERS.task) });
    await fault("/api/claude/runs", { body: list(MEMBERS.run) });
    await fault("/api/approvals", { body: list(MEMBERS.approval) });
    await fault("/api/devices", { body: list(MEMBERS.device) });
    await fault("/api/remote", { body: list(MEMBERS.session, 10) });
    await fault("/api/cron", { body: { jobs: list(MEMBERS.job) } });
    await fault("/api/skills", { body: { skills: list(MEMBERS.skill) } });
    await fault("/api/apitools", { body: { tools: list(MEMBERS.tool, 20) } });
    await fault("/api/engine", { body: randomRecord(next, MEMBERS.engine) });
    await fault("/api/memory", { body: randomRecord(next, ["memory", "profile"]) });
    await fault("/api/system/health", { body: randomRecord(next, ["user"]) });
    for (let i = 0; i < 40; i++) {
      const type = `${["task", "skill", "device", "run", "claude", "remote"][i % 6]}.${String(randomValue(next))}`;
      const ts = randomValue(next);
      const payload = randomRecord(next, ["to", "id", "title"]);
      await simulator().call("POST", "/_test/emit", { type, payload, ...(typeof ts === "number" ? { ts } : {}) });
      fed += 1;
    }
    expect(fed).toBeGreaterThanOrEqual(300);
    await visitViews();
    await expectPanelAnswers();
    await expectRecovery();
  });
});
