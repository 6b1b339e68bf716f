import { expect, test } from "vitest";
import { unusableSegmentText } from "../../client/paths";
import { skillPath } from "./skill-path";

test.each([
  ["morning-summary", undefined, "/api/skills/morning-summary"],
  ["a/b?c#d", "pin", "/api/skills/a%2Fb%3Fc%23d/pin"],
  ["100% sure", "archive", "/api/skills/100%25%20sure/archive"],
  ["...", "unpin", "/api/skills/.../unpin"],
] as const)("%j %s → %s", (name, action, path) => {
  expect(skillPath(name, action).path).toBe(path);
  // The browser keeps it under the skill's own path.
  expect(new URL(path, "http://127.0.0.1:8765").pathname).toBe(path);
});

test.each([".", ".."])("%j is refused", (name) => {
  expect(() => skillPath(name)).toThrow(unusableSegmentText(name));
});
