import { afterAll, beforeAll, expect, test } from "vitest";
import { JSON_DEPTH_LIMIT } from "./http.js";
import { startHarness, type Harness } from "./test/harness.js";

let h: Harness;

beforeAll(async () => {
  h = await startHarness();
});
afterAll(() => h.close());

/** A small deterministic generator, so a failure can be replayed. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

const MALFORMED = ["{", "[", "nul", '{"a":', "\u0000\u0001", "1e999999", '"just text"', "[]", "null", "true", "-0"];
const VALUES: unknown[] = [
  null,
  true,
  0,
  -1,
  1e308,
  "",
  " ",
  "x".repeat(300),
  [],
  [1, "a"],
  {},
  { nested: { deep: [] } },
];
const KEYS = [
  "content",
  "text",
  "title",
  "approve",
  "allow",
  "mode",
  "path",
  "workspace",
  "prompt",
  "provider",
  "key",
  "value",
  "dir",
  "url",
  "to",
  "code",
  "name",
  "schedule",
  "tone",
  "skills",
  "color",
  "icon",
  "filename",
  "content_b64",
  "lost",
  "body",
  "reason",
  "checkpoint_id",
  "project",
  "instruction",
];
const IDS = [
  "conv-agent",
  "appr-77",
  "run-312",
  "cron-1",
  "remote-1",
  "ws-billing",
  "morning-brief",
  "tool-invoices",
  "dev-laptop",
  "..%2F..",
  "%00",
  "nope",
];

test(
  "random and malformed bodies at every route never crash the server or break the error shape",
  { timeout: 60_000 },
  async () => {
    const next = random(20261214);
    const pick = <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)] as T;
    const routes = h.sim.api.list();
    expect(routes.length).toBeGreaterThan(80);
    for (let round = 0; round < 4; round++) {
      for (const { method, pattern } of routes) {
        if (pattern === "/api/system/quit") continue;
        const path = pattern.replace(/:[a-z]+/g, () => pick(IDS));
        const fields = Object.fromEntries(
          Array.from({ length: 1 + Math.floor(next() * 4) }, () => [pick(KEYS), pick(VALUES)]),
        );
        const body = next() < 0.4 ? pick(MALFORMED) : JSON.stringify(next() < 0.2 ? pick(VALUES) : fields);
        const query = next() < 0.5 ? `?${pick(KEYS)}=${encodeURIComponent(String(pick(VALUES)))}` : "";
        const answer = await h.call(method, path + query, method === "GET" ? undefined : body);
        expect(answer.status, `${method} ${path}`).toBeLessThan(500);
        if (answer.status >= 400) {
          const detail = answer.body?.detail;
          const shaped =
            typeof detail === "string" || (typeof detail === "object" && detail !== null && !Array.isArray(detail));
          expect(shaped, `${method} ${path} → ${JSON.stringify(answer.body)}`).toBe(true);
        }
      }
    }
    expect((await h.call("GET", "/api/system/health")).status).toBe(200);
  },
);

test(
  "a world filled with nonsense by a test gives error answers, not a dead process",
  { timeout: 30_000 },
  async () => {
    for (const name of ["tasks", "approvals", "schedules", "remote_sessions", "devices", "conversations"])
      await h.ok("PUT", `/_test/world/${name}`, [{}, { id: 7, state: [], messages: "x", next_run: "soon" }]);
    await h.ok("PUT", "/_test/world/engine", { paused: "maybe" });
    await h.ok("POST", "/_test/advance", { seconds: 3600 }).catch(() => undefined);
    for (const { method, pattern } of h.sim.api.list().filter((r) => r.method === "GET"))
      await h.call(method, pattern.replace(/:[a-z]+/g, "x"));
    await h.ok("POST", "/_test/reset");
    expect((await h.call("GET", "/api/tasks")).status).toBe(200);
  },
);

test("a body nested deeper than any the panel sends is refused before it is parsed; strings do not count", async () => {
  const deep = "[".repeat(512 * 1024) + "]".repeat(512 * 1024);
  const answer = await h.call("POST", "/api/command", deep);
  expect([answer.status, answer.body.detail]).toEqual([
    400,
    `request body nests deeper than ${JSON_DEPTH_LIMIT} levels`,
  ]);
  const bracketsInText = JSON.stringify({ content: "[".repeat(5000) + '\\"{', input_mode: "text" });
  expect((await h.call("POST", "/api/command", bracketsInText)).status).toBe(200);
  const justDeepEnough = "[".repeat(JSON_DEPTH_LIMIT) + "]".repeat(JSON_DEPTH_LIMIT);
  expect((await h.call("POST", "/api/command", justDeepEnough)).status).toBe(422);
});
