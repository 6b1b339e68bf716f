import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

/**
 * How much of its colour a pulsing dot shows through one 1.2-second cycle: three steps down to
 * 55 % and three back, 200 ms each. The dot's style reads it as `--pulse-level`.
 */
export const PULSE_LEVELS = [1, 0.85, 0.7, 0.55, 0.7, 0.85] as const;
export const PULSE_STEP_MS = 200;

const LEVEL_PROPERTY = "--pulse-level";
const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

const pulsing = new Set<HTMLElement>();
let timer: ReturnType<typeof setInterval> | undefined;
let step = 0;

let reducedQuery: MediaQueryList | null | undefined;
const reducedMotion = (): boolean => {
  reducedQuery ??= typeof matchMedia === "function" ? matchMedia(REDUCED_MOTION) : null;
  return reducedQuery?.matches ?? false;
};

function show(element: HTMLElement): void {
  if (step === 0) element.style.removeProperty(LEVEL_PROPERTY);
  else element.style.setProperty(LEVEL_PROPERTY, String(PULSE_LEVELS[step]));
}

function advance(): void {
  const next = reducedMotion() ? 0 : (step + 1) % PULSE_LEVELS.length;
  if (next === step) return;
  step = next;
  for (const element of pulsing) show(element);
}

function join(element: HTMLElement): () => void {
  pulsing.add(element);
  show(element);
  timer ??= setInterval(advance, PULSE_STEP_MS);
  return () => {
    pulsing.delete(element);
    element.style.removeProperty(LEVEL_PROPERTY);
    if (pulsing.size || timer === undefined) return;
    clearInterval(timer);
    timer = undefined;
    step = 0;
  };
}

/**
 * A dot that pulses while `running`, in step with every other one. A timer sets its steps: a CSS
 * animation would keep the web view's frame clock ticking sixty times a second for as long as it
 * runs, although the dot changes only five times. The level fades the dot's colour rather than
 * its opacity, which would give it a layer of its own at every step. With reduced motion asked
 * for, it stays still.
 */
export function useStepPulse<T extends HTMLElement>(running: boolean): RefObject<T> {
  const ref = useRef<T>(null);
  useEffect(() => {
    const element = ref.current;
    return running && element ? join(element) : undefined;
  }, [running]);
  return ref;
}
