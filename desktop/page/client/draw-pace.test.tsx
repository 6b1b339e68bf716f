import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { cleanup, render } from "@testing-library/preact";
import { options } from "preact";
import { useEffect, useState } from "preact/hooks";
import { FRAME_MS, paceDrawsForPanel, startDrawPace } from "./draw-pace";

const saved = { debounceRendering: options.debounceRendering, requestAnimationFrame: options.requestAnimationFrame };
let frames: FrameRequestCallback[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => frames.push(run));
  vi.stubGlobal("cancelAnimationFrame", (id: number) => {
    frames[id - 1] = () => undefined;
  });
  startDrawPace();
});

afterEach(() => {
  cleanup();
  Object.assign(options, saved);
  paceDrawsForPanel(false);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function drawFrames(): void {
  const due = frames;
  frames = [];
  for (const run of due) run(performance.now());
}

/** A counter whose every draw runs an effect; `bump` asks for a draw. */
function mountCounter() {
  const seen: { bump: () => void; effects: number } = { bump: () => undefined, effects: 0 };
  function Counter() {
    const [count, setCount] = useState(0);
    seen.bump = () => setCount((n) => n + 1);
    useEffect(() => {
      seen.effects += 1;
    });
    return <output>{count}</output>;
  }
  const { container } = render(<Counter />);
  vi.runAllTimers();
  drawFrames();
  vi.runAllTimers();
  return { bump: () => seen.bump(), effects: () => seen.effects, drawn: () => container.textContent };
}

test("behind a collapsed panel a burst of updates draws once, after a timer, asking the display for no frame", () => {
  paceDrawsForPanel(false);
  const counter = mountCounter();
  const effectsBefore = counter.effects();
  for (let i = 0; i < 5; i++) counter.bump();
  expect(counter.drawn()).toBe("0");
  vi.advanceTimersByTime(FRAME_MS);
  expect(counter.drawn()).toBe("5");
  vi.runAllTimers();
  expect(counter.effects()).toBe(effectsBefore + 1);
  expect(frames).toHaveLength(0);
});

test("with the panel open, draws and their effects wait for the display's next frame", () => {
  paceDrawsForPanel(true);
  const counter = mountCounter();
  const effectsBefore = counter.effects();
  for (let i = 0; i < 5; i++) counter.bump();
  vi.advanceTimersByTime(FRAME_MS);
  expect(counter.drawn()).toBe("0");
  drawFrames();
  expect(counter.drawn()).toBe("5");
  vi.advanceTimersByTime(FRAME_MS);
  expect(counter.effects()).toBe(effectsBefore);
  drawFrames();
  vi.advanceTimersByTime(1);
  expect(counter.effects()).toBe(effectsBefore + 1);
});

test("with the panel open, effects still run when the display draws no frame", () => {
  paceDrawsForPanel(true);
  const counter = mountCounter();
  const effectsBefore = counter.effects();
  counter.bump();
  drawFrames();
  expect(counter.drawn()).toBe("1");
  vi.advanceTimersByTime(100);
  expect(counter.effects()).toBe(effectsBefore + 1);
});
