import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { ACCENT_IDS, ACCENTS, ACCENT_STORAGE_KEY, applyAccent, startAccent, storedAccent } from "./accent";
import { installFakeBridge, type FakeBridge } from "../testing/fakes";

let bridge: FakeBridge;
const shown = (): string | null => document.documentElement.getAttribute("data-accent");

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-accent");
  bridge = installFakeBridge();
});
afterEach(() => bridge.restore());

describe("accent at page start", () => {
  test.each([
    ["the shell's file wins over storage", "pink", { value: "teal" }, "teal", "teal"],
    ["the shell answering nothing means navy", "pink", { value: null }, "navy", "navy"],
    ["an unknown answer means navy", "pink", { value: "Teal" }, "navy", "navy"],
    ["a failing shell keeps the stored accent", "pink", { error: "no shell" }, "pink", "pink"],
    ["an old stored value reads as navy", "ocean", { error: "no shell" }, "navy", "ocean"],
  ] as const)("%s", async (_name, stored, outcome, accent, kept) => {
    localStorage.setItem(ACCENT_STORAGE_KEY, stored);
    bridge.answer("load_accent", outcome);
    const started = startAccent();
    expect(shown()).toBe(storedAccent());
    await started;
    expect([shown(), localStorage.getItem(ACCENT_STORAGE_KEY)]).toEqual([accent, kept]);
  });
});

test("applying an accent recolours, stores it and tells the shell, even when the shell fails", () => {
  bridge.answer("save_accent", { error: "disk full" });
  applyAccent("green");
  expect([shown(), localStorage.getItem(ACCENT_STORAGE_KEY)]).toEqual(["green", "green"]);
  expect(bridge.callsOf("save_accent")).toEqual([{ accent: "green" }]);
});

test("the palette has one entry for each accent the shell keeps, in its order", () => {
  expect(ACCENTS.map((accent) => accent.id)).toEqual(ACCENT_IDS);
});
