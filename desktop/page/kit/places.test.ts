import { describe, expect, test } from "vitest";
import { talkHidden, wantsWide, type Overlay, type Place, type WorkspaceMode } from "./places";

describe("talk button", () => {
  test.each<[Place, WorkspaceMode, Overlay | null, boolean]>([
    ["chat", "Code", null, true],
    ["workspace", "Chat", null, true],
    ["workspace", "Voice", null, true],
    ["workspace", "Mind", null, false],
    ["home", "Chat", null, false],
    ["chat", "Chat", "activity", false],
    ["workspace", "Voice", "files", false],
  ])("on %s in mode %s with overlay %s: hidden %s", (place, mode, overlay, hidden) => {
    expect(talkHidden(place, mode, overlay)).toBe(hidden);
  });
});

test("only the workspace's Web and Code modes want the wide panel", () => {
  const wide = (["Chat", "Voice", "Code", "Web", "Work", "Mind"] as const).filter((mode) =>
    wantsWide("workspace", mode),
  );
  expect(wide).toEqual(["Code", "Web"]);
  expect(wantsWide("home", "Web")).toBe(false);
});
