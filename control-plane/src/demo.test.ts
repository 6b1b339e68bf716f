import { afterAll, beforeAll, expect, test } from "vitest";
import { DEMO_MOVES } from "./demo.js";
import { startHarness, type Harness } from "./test/harness.js";

let h: Harness;

beforeAll(async () => {
  h = await startHarness();
});
afterAll(() => h.close());

test("every demo move works on the seeded world and leaves events behind", async () => {
  const { world, events } = h.sim.sim;
  const kinds = new Set<string>();
  const unsubscribe = events.subscribe((record) => kinds.add(record.type.split(".")[0] ?? ""));
  for (const move of [...DEMO_MOVES, ...DEMO_MOVES]) expect(() => move(h.sim.sim)).not.toThrow();
  unsubscribe();
  await h.ok("POST", "/_test/advance", { seconds: 30 });
  expect([...kinds]).toEqual(
    expect.arrayContaining(["task", "conversation", "claude", "screenshot", "approval", "remote"]),
  );
  expect(world.data.approvals.length).toBeLessThanOrEqual(3);
  expect(world.data.tasks.filter((t) => t.state === "COMPLETED").length).toBeGreaterThan(3);
});
