/**
 * The short sine sweeps that tell the user recording started and stopped. One audio context serves
 * every cue; where the browser view has none (or refuses to make one) the cues are silent and
 * nothing fails, since recording does not depend on them.
 */
import { ignore } from "../../client/ignore";

export interface Tone {
  from: number;
  to: number;
  seconds: number;
}

export const START_TONE: Tone = { from: 520, to: 880, seconds: 0.12 };
export const STOP_TONE: Tone = { from: 760, to: 420, seconds: 0.16 };

const QUIET = 0.0001;
const PEAK = 0.16;
const RISE_SECONDS = 0.012;
const TAIL_SECONDS = 0.02;

type ContextMaker = new () => AudioContext;

let shared: AudioContext | null = null;
let unavailable = false;

function contextMaker(): ContextMaker | undefined {
  if (typeof window === "undefined") return undefined;
  const w = window as unknown as { AudioContext?: ContextMaker; webkitAudioContext?: ContextMaker };
  return w.AudioContext ?? w.webkitAudioContext;
}

/** A new audio context, or null where the browser view has none or refuses one. */
export function newAudioContext(): AudioContext | null {
  const Maker = contextMaker();
  if (!Maker) return null;
  try {
    return new Maker();
  } catch {
    return null;
  }
}

/** The cues' one audio context, made on first use and woken when the browser has suspended it. */
export function sharedAudioContext(): AudioContext | null {
  if (unavailable) return null;
  shared ??= newAudioContext();
  if (!shared) {
    unavailable = true;
    return null;
  }
  if (shared.state === "suspended") shared.resume().catch(ignore);
  return shared;
}

/** Sweeps a sine from `from` to `to` Hz over `seconds`, fading in and out; never throws. */
export function playTone(from: number, to: number, seconds: number): void {
  try {
    const context = sharedAudioContext();
    if (!context) return;
    const now = context.currentTime;
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = "sine";
    oscillator.frequency.setValueAtTime(from, now);
    oscillator.frequency.exponentialRampToValueAtTime(to, now + seconds);
    gain.gain.setValueAtTime(QUIET, now);
    gain.gain.exponentialRampToValueAtTime(PEAK, now + RISE_SECONDS);
    gain.gain.exponentialRampToValueAtTime(QUIET, now + seconds);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start(now);
    oscillator.stop(now + seconds + TAIL_SECONDS);
  } catch {
    // A cue that cannot sound is not worth a failure.
  }
}

export function playCue(tone: Tone): void {
  playTone(tone.from, tone.to, tone.seconds);
}

/** Test seam: forgets the shared context so each test starts like a fresh page. */
export function resetTonesForTests(): void {
  shared = null;
  unavailable = false;
}
