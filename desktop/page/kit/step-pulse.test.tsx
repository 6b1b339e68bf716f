import { cleanup, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { PULSE_LEVELS, PULSE_STEP_MS, useStepPulse } from "./step-pulse";

function Dot({ running, id }: { running: boolean; id: string }) {
  const ref = useStepPulse<HTMLSpanElement>(running);
  return <span ref={ref} data-testid={id} />;
}

let reduced = false;

beforeEach(() => {
  vi.useFakeTimers();
  reduced = false;
  // A live answer, as a browser's MediaQueryList is: the page asks the same one again and again.
  vi.stubGlobal("matchMedia", (query: string) => ({
    get matches() {
      return reduced && query.includes("reduced-motion");
    },
  }));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const level = (element: HTMLElement): string => element.style.getPropertyValue("--pulse-level");

/** The level a dot shows at each step of one cycle and the first of the next; "" is full colour. */
function cycle(element: HTMLElement): string[] {
  const seen = [level(element)];
  for (let step = 0; step < PULSE_LEVELS.length; step++) {
    vi.advanceTimersByTime(PULSE_STEP_MS);
    seen.push(level(element));
  }
  return seen;
}

test("a running dot steps down to 55 % and back every 1.2 s; two dots keep in step", () => {
  const view = render(
    <>
      <Dot running id="a" />
      <Dot running id="b" />
    </>,
  );
  const [a, b] = [view.getByTestId("a"), view.getByTestId("b")];
  expect(cycle(a)).toEqual(["", "0.85", "0.7", "0.55", "0.7", "0.85", ""]);
  vi.advanceTimersByTime(PULSE_STEP_MS * 3);
  expect([level(a), level(b)]).toEqual(["0.55", "0.55"]);
});

test("a dot that stops running, or goes, shows its full colour and leaves no timer behind", () => {
  const view = render(<Dot running id="a" />);
  vi.advanceTimersByTime(PULSE_STEP_MS);
  expect(level(view.getByTestId("a"))).toBe("0.85");
  view.rerender(<Dot running={false} id="a" />);
  expect(level(view.getByTestId("a"))).toBe("");
  expect(vi.getTimerCount()).toBe(0);
  view.rerender(<Dot running id="a" />);
  expect(vi.getTimerCount()).toBe(1);
  view.unmount();
  expect(vi.getTimerCount()).toBe(0);
});

test("with reduced motion asked for, a dot stays at full colour, and pulses again once it is not", () => {
  reduced = true;
  const view = render(<Dot running id="a" />);
  const dot = view.getByTestId("a");
  expect(cycle(dot)).toEqual(Array(PULSE_LEVELS.length + 1).fill(""));
  reduced = false;
  vi.advanceTimersByTime(PULSE_STEP_MS);
  expect(level(dot)).toBe("0.85");
});
