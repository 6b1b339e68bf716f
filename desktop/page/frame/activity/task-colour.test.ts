import { expect, test } from "vitest";
import { stateChipText, taskColour } from "./task-colour";

test.each([
  ["COMPLETED", "green", "COMPLETED"],
  ["FAILED", "red", "FAILED"],
  ["WAITING_APPROVAL", "red", "WAITING APPROVAL"],
  ["CANCELLED", "idle", "CANCELLED"],
  ["EXECUTING", "amber", "EXECUTING"],
  ["PLANNED_BY_AGENT_X", "amber", "PLANNED BY_AGENT_X"],
  ["", "amber", ""],
  ["completed", "amber", "completed"],
])("%s is %s and reads %j", (state, colour, chip) => {
  expect(taskColour(state)).toBe(colour);
  expect(stateChipText(state)).toBe(chip);
});
