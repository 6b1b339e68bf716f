import { afterAll, beforeAll, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
});

afterAll(async () => {
  await stack?.stop();
});

test("the page gets the token once through the bridge and reaches the simulator from its origin", async () => {
  const panel = await Panel.open(stack);
  await panel.waitOnline();
  expect(await panel.calls("local_token")).toHaveLength(1);
  const seen = await panel.requests();
  for (const path of ["/api/tasks", "/api/approvals", "/api/claude/runs", "/api/events"]) {
    expect(seen).toContainEqual(
      expect.objectContaining({ method: "GET", path, origin: stack.server.origin, authorised: true }),
    );
  }
  expect(seen.find((request) => request.path === "/api/tasks")?.query).toBe("active=false");
  await panel.close();
});
