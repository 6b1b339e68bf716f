import { describe, expect, test } from "vitest";
import { nextRun } from "./world/next-run.js";

/** Monday 14 December 2026, 10:15:00 local time. */
const NOW = new Date(2026, 11, 14, 10, 15, 0).getTime() / 1000;
const at = (month: number, day: number, hour: number, minute: number) =>
  new Date(2026, month, day, hour, minute).getTime() / 1000;

describe("next run of a schedule text", () => {
  test.each([
    ["2026-12-24T18:00", at(11, 24, 18, 0)],
    ["every 90 minutes", NOW + 5400],
    ["every day at 09:00", at(11, 15, 9, 0)],
    ["every day at 10:30", at(11, 14, 10, 30)],
    ["weekdays at 08:00", at(11, 15, 8, 0)],
    ["every saturday at 07:30", at(11, 19, 7, 30)],
    ["every monday at 10:15", at(11, 21, 10, 15)],
    ["0 9 * * 1-5", at(11, 15, 9, 0)],
    ["*/20 * * * *", at(11, 14, 10, 20)],
    ["0 0 * * 7", at(11, 20, 0, 0)],
  ])("%s", (schedule, expected) => {
    expect(nextRun(schedule, NOW)).toBe(expected);
  });

  test("a one-off moment in the past has no next run", () => {
    expect(nextRun("2026-12-01T09:00", NOW)).toBeNull();
  });

  test.each(["every day at 24:00", "2026-02-30T09:00", "every 0 hours", "1 2 3", "* * * 13 *", "soon"])(
    "%s is refused",
    (schedule) => {
      expect(() => nextRun(schedule, NOW)).toThrow(/schedule not understood/);
    },
  );
});
