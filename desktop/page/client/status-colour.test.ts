import { describe, expect, test } from "vitest";
import { statusColour, type StatusColour } from "./status-colour";
import type { LiveSnapshot } from "./live-status";
import type { Approval, Run, Task } from "./records";

const NOW = 1_000_000;
const approval = { id: "a1" } as Approval;
const running = { status: "running" } as Run;
const executing = { state: "EXECUTING" } as Task;
type ColourInput = Pick<LiveSnapshot, "approvals" | "listening" | "runs" | "tasks" | "lastSuccess">;
const base: ColourInput = { approvals: [], listening: false, runs: [], tasks: [], lastSuccess: 0 };

describe("statusColour", () => {
  test.each<[string, Partial<ColourInput>, StatusColour]>([
    ["an approval beats listening", { approvals: [approval], listening: true }, "red"],
    ["listening beats a running agent", { listening: true, runs: [running] }, "cyan"],
    ["a starting agent run", { runs: [{ status: "starting" } as Run], tasks: [executing] }, "violet"],
    ["a finished agent run", { runs: [{ status: "completed" } as Run] }, "idle"],
    ["a task verifying beats a fresh success", { tasks: [{ state: "VERIFYING" } as Task], lastSuccess: NOW }, "amber"],
    ["a task waiting for approval is not working", { tasks: [{ state: "WAITING_APPROVAL" } as Task] }, "idle"],
    ["success 3.9 s ago", { lastSuccess: NOW - 3999 }, "green"],
    ["success 4 s ago", { lastSuccess: NOW - 4000 }, "idle"],
  ])("%s", (_name, changes, colour) => {
    expect(statusColour({ ...base, ...changes }, NOW)).toBe(colour);
  });
});
