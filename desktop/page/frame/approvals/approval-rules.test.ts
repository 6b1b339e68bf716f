import { expect, test } from "vitest";
import { idleLeft, moreText, riskChip } from "./approval-rules";

test.each([
  ["LOW", "s-green"],
  ["MEDIUM", "s-amber"],
  ["HIGH", "s-red"],
  ["CRITICAL", "s-red"],
  ["low", "s-red"],
])("risk %s shows a %s chip", (risk, chip) => {
  expect(riskChip(risk)).toBe(chip);
});

test.each([
  [1, ""],
  [2, "+1 more"],
  [3, "+2 more"],
])("%i approvals → %j", (count, text) => {
  expect(moreText(count)).toBe(text);
});

test.each([
  [600, "10:00", false],
  [120, "2:00", false],
  [119, "1:59", true],
  [95, "1:35", true],
  [5, "0:05", true],
  [0, "0:00", true],
  [-3, "0:00", true],
])("idle %i s reads %s", (seconds, text, warn) => {
  expect(idleLeft(seconds)).toEqual({ text, warn });
});
