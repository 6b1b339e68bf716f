import { describe, expect, test } from "vitest";
import { edgeStripShown, isWide, type Navigation, type NavigationAction, navigate, START } from "./navigation";

const at = (changes: Partial<Navigation>): Navigation => ({ ...START, ...changes });
const run = (from: Navigation, actions: NavigationAction[]): Navigation => actions.reduce(navigate, from);

describe("navigate", () => {
  test.each<[string, Navigation, NavigationAction[], Navigation]>([
    [
      "opening a mode closes the overlay and goes to the workspace",
      at({ place: "home", overlay: "activity" }),
      [{ type: "openMode", mode: "Code" }],
      at({ place: "workspace", mode: "Code", overlay: null }),
    ],
    [
      "switching place closes the overlay and keeps the mode",
      at({ place: "more", mode: "Web", overlay: "files" }),
      [{ type: "switchPlace", place: "work" }],
      at({ place: "work", mode: "Web", overlay: null }),
    ],
    [
      "the mode bar changes the mode alone",
      at({ place: "workspace", mode: "Chat" }),
      [{ type: "setMode", mode: "Mind" }],
      at({ place: "workspace", mode: "Mind" }),
    ],
    [
      "a view's overlay request keeps the place",
      at({ place: "more" }),
      [{ type: "openOverlay", overlay: "reports" }],
      at({ place: "more", overlay: "reports" }),
    ],
    [
      "Home's Devices request opens the devices sheet over Home, no overlay",
      at({ place: "home" }),
      [{ type: "openOverlay", overlay: "devices" }],
      at({ place: "home", sheet: "devices" }),
    ],
    [
      "the header's Devices button opens the same sheet",
      at({ place: "home" }),
      [{ type: "openSheet", sheet: "devices" }],
      at({ place: "home", sheet: "devices" }),
    ],
    [
      "closing the devices sheet leaves Home as it was",
      at({ place: "home" }),
      [
        { type: "openOverlay", overlay: "devices" },
        { type: "closeSheet", sheet: "devices" },
      ],
      at({ place: "home" }),
    ],
    [
      "a close from a sheet no longer shown leaves the open one",
      at({ sheet: "settings" }),
      [{ type: "closeSheet", sheet: "devices" }],
      at({ sheet: "settings" }),
    ],
    [
      "places, modes and overlays leave an open sheet open",
      at({ sheet: "talk" }),
      [
        { type: "switchPlace", place: "more" },
        { type: "openOverlay", overlay: "files" },
        { type: "closeOverlay" },
        { type: "openMode", mode: "Voice" },
      ],
      at({ place: "workspace", mode: "Voice", sheet: "talk" }),
    ],
    [
      "Voice mode closing goes back to Chat mode",
      at({ place: "workspace", mode: "Voice" }),
      [{ type: "setMode", mode: "Chat" }],
      at({ place: "workspace", mode: "Chat" }),
    ],
  ])("%s", (_name, from, actions, expected) => {
    expect(run(from, actions)).toEqual(expected);
  });

  test("an action that changes nothing hands back the same state, so nothing is drawn again", () => {
    const state = at({ place: "workspace", mode: "Web", sheet: "phone" });
    for (const action of [
      { type: "setMode", mode: "Web" },
      { type: "closeOverlay" },
      { type: "openSheet", sheet: "phone" },
      { type: "closeSheet", sheet: "talk" },
    ] as const) {
      expect(navigate(state, action)).toBe(state);
    }
  });
});

describe("what the window is told and the edge strip", () => {
  test.each<[string, Partial<Navigation>, boolean, boolean]>([
    ["Home", {}, false, true],
    ["Web mode", { place: "workspace", mode: "Web" }, true, true],
    ["Code mode", { place: "workspace", mode: "Code" }, true, true],
    ["Chat mode", { place: "workspace", mode: "Chat" }, false, true],
    // The mode is kept when the place changes, but only the workspace is wide.
    ["Home after Web mode", { place: "home", mode: "Web" }, false, true],
    ["the talk overlay leaves the strip", { sheet: "talk" }, false, true],
    ["settings covers it", { sheet: "settings" }, false, false],
    ["devices covers it", { sheet: "devices" }, false, false],
    ["the phone sheet covers it", { sheet: "phone" }, false, false],
    ["a sheet over wide Web mode", { place: "workspace", mode: "Web", sheet: "settings" }, true, false],
  ])("%s", (_name, changes, wide, strip) => {
    expect([isWide(at(changes)), edgeStripShown(at(changes))]).toEqual([wide, strip]);
  });
});
