import { describe, expect, test } from "vitest";
import { executorTile, focusLine, focusStatus, focusTask, greeting, stateText, type HomeTask } from "./home-rules";

const task = (id: number, state: string): HomeTask => ({ id, title: `t${id}`, state });

describe("Home rules", () => {
  test.each([
    [0, "", "Good morning"],
    [11, "Ada", "Good morning, Ada"],
    [12, "", "Good afternoon"],
    [17, "Ada", "Good afternoon, Ada"],
    [18, "", "Good evening"],
    [23, "Ada", "Good evening, Ada"],
  ])("hour %i, user %j", (hour, user, text) => {
    expect(greeting(hour, user)).toBe(text);
  });

  test.each([
    ["WAITING_APPROVAL", "waiting approval"],
    ["EXECUTING", "executing"],
    ["A_B_C", "a b_c"],
  ])("state text of %s", (state, text) => {
    expect(stateText(state)).toBe(text);
  });

  test.each<[string, HomeTask[], number | null, boolean, string]>([
    ["nothing", [], null, false, ""],
    ["only finished", [task(1, "COMPLETED"), task(2, "CANCELLED"), task(3, "FAILED")], null, false, ""],
    ["waiting approval alone", [task(1, "COMPLETED"), task(2, "WAITING_APPROVAL")], 2, false, "Waiting on you"],
    ["a working task wins", [task(2, "WAITING_APPROVAL"), task(3, "VERIFYING")], 3, true, "Processing"],
    ["an unknown state", [task(4, "QUEUED")], 4, false, "queued"],
  ])("focus: %s", (_name, tasks, id, busy, status) => {
    const focus = focusTask(tasks);
    expect(focus?.task.id ?? null).toBe(id);
    if (focus) {
      expect(focus.busy).toBe(busy);
      expect(focusStatus(focus).text).toBe(status);
    }
  });

  test("the focus line prefers the run's activity, then its mode, then the state", () => {
    const t = task(7, "EXECUTING");
    expect(focusLine(t, [])).toBe("executing");
    expect(focusLine(t, [{ task_id: 8, current_activity: "other", tool_calls: 1 }])).toBe("executing");
    expect(focusLine(t, [{ task_id: 7, mode: "agent", current_activity: "Reading files", tool_calls: 4 }])).toBe(
      "Reading files · 4 tool calls",
    );
    expect(focusLine(t, [{ task_id: 7, mode: "agent", current_activity: "", tool_calls: 0 }])).toBe(
      "agent · 0 tool calls",
    );
  });

  test.each([
    ["claude", "brand"],
    ["engine", "home-tile-zul"],
    ["hermes", "home-tile-zul"],
    ["browser", "sky"],
    [undefined, "sky"],
  ])("executor %s sits on a %s tile", (executor, tile) => {
    expect(executorTile(executor)).toBe(tile);
  });
});
