import { expect, test } from "vitest";
import { act, fireEvent, renderHook } from "@testing-library/preact";
import { REFRESH_EVENT, type WorkspaceMode } from "../kit/places";
import { useViewFakes } from "../testing/view-fakes";
import { usePanelWindow } from "./use-panel-window";

const fakes = useViewFakes();

function renderWindow() {
  return renderHook(({ wide, mode }: { wide: boolean; mode: WorkspaceMode }) => usePanelWindow(wide, mode), {
    initialProps: { wide: false, mode: "Chat" as WorkspaceMode },
  });
}

test("set_mode follows the window: width per mode, a dragged size kept until the collapse, an unasked opening without focus", () => {
  const { result, rerender } = renderWindow();
  const narrow = { mode: "expanded", keepSize: false };
  const collapsed = { mode: "collapsed", keepSize: false };
  // The page starts collapsed.
  expect(fakes.shell.callsOf("set_mode")).toEqual([collapsed]);
  const steps: [string, () => void, object[]][] = [
    ["the handle", () => result.current.openFromHandle(), [narrow]],
    [
      "a drag, then a wide mode",
      () => (result.current.resizeBy("West"), rerender({ wide: true, mode: "Code" })),
      [{ mode: "wide", keepSize: true }],
    ],
    ["a narrow mode keeps the size", () => rerender({ wide: false, mode: "Chat" }), [{ ...narrow, keepSize: true }]],
    ["the collapse forgets it", () => result.current.collapse(), [collapsed]],
    ["the shell's toggle", () => fakes.shell.fire("zul://toggle"), [narrow]],
    ["Escape collapses the open panel", () => fireEvent.keyDown(window, { key: "Escape" }), [collapsed]],
    ["Escape behind the collapsed panel", () => fireEvent.keyDown(window, { key: "Escape" }), []],
    // Each mode change re-sends the width, here the collapse.
    ["Web mode behind the collapsed panel", () => rerender({ wide: true, mode: "Web" }), [collapsed]],
    [
      "a remote request's opening",
      () => result.current.openUnasked(),
      [{ mode: "wide", keepSize: false, focus: false }],
    ],
    ["an unasked opening of the open panel", () => result.current.openUnasked(), []],
  ];
  for (const [name, step, calls] of steps) {
    const before = fakes.shell.callsOf("set_mode").length;
    act(step);
    expect([name, fakes.shell.callsOf("set_mode").slice(before)]).toEqual([name, calls]);
  }
  expect(fakes.shell.callsOf("startResizeDrag")).toEqual([{ direction: "West" }]);
  expect([result.current.open, result.current.panelMade]).toEqual([true, true]);
});

test.each([
  ["F5", { key: "F5" }],
  ["Ctrl+R", { key: "r", ctrlKey: true }],
  ["Ctrl+Shift+R", { key: "R", ctrlKey: true, shiftKey: true }],
])("%s refreshes the page's lists instead of reloading the page", (_name, key) => {
  renderWindow();
  let refreshes = 0;
  const count = (): void => void (refreshes += 1);
  window.addEventListener(REFRESH_EVENT, count);
  try {
    const event = new KeyboardEvent("keydown", { ...key, cancelable: true });
    window.dispatchEvent(event);
    expect([event.defaultPrevented, refreshes]).toEqual([true, 1]);
  } finally {
    window.removeEventListener(REFRESH_EVENT, count);
  }
});
