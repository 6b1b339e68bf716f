import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { timeAgo, whenText } from "./time";

const NOW = new Date(2026, 5, 10, 12, 0, 0).getTime() / 1000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW * 1000);
});
afterEach(() => vi.useRealTimers());

describe("timeAgo", () => {
  test.each([
    [0, "—"],
    [null, "—"],
    [NOW - 59.4, "59s ago"],
    [NOW - 90, "2m ago"],
    [NOW - 3599, "60m ago"],
    [NOW - 5400, "2h ago"],
    [NOW - 86400 * 3, "3d ago"],
    [NOW + 30, "0s ago"],
  ])("%s gives %s", (moment, text) => {
    expect(timeAgo(moment)).toBe(text);
  });
});

describe("whenText", () => {
  test("a moment within the next day shows the time; past or later moments the date", () => {
    const soon = whenText(NOW + 7200);
    const later = whenText(NOW + 2 * 86400);
    const past = whenText(NOW - 60);
    expect(soon).toMatch(/^\d{2}:\d{2}/);
    expect(soon).not.toMatch(/Jun/);
    expect(later).toMatch(/Jun 12/);
    expect(past).toMatch(/Jun 10/);
    expect(whenText(0)).toBe("—");
  });
});
