import { describe, expect, test } from "vitest";
import { chipStatus, statusColour, type ChipStatus, type StatusColour } from "./status-colour";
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

describe("chipStatus", () => {
  const watched = { state: "active", mode: "watch" };
  const controlled = { state: "active", mode: "control" };
  const pending = { state: "pending", mode: "" };
  test.each<[string, boolean, { state: string; mode: string }[], ChipStatus]>([
    ["offline, even with an approval and a live session", false, [controlled], { colour: "idle", label: "OFFLINE" }],
    ["another device steers this computer", true, [watched, controlled], { colour: "red", label: "REMOTE CONTROL" }],
    ["another device watches", true, [watched], { colour: "red", label: "SCREEN SHARED" }],
    [
      "a request that only waits leaves the colour's label",
      true,
      [pending],
      { colour: "red", label: "APPROVAL REQUIRED" },
    ],
    ["nothing at all", true, [], { colour: "idle", label: "READY" }],
  ])("%s", (_name, online, sessions, chip) => {
    const approvals = chip.label === "APPROVAL REQUIRED" || !online ? [approval] : [];
    expect(chipStatus({ ...base, approvals, online }, sessions, NOW)).toEqual(chip);
  });
});
