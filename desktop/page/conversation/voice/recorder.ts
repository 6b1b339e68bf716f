/**
 * Push-to-talk: one press records from the microphone, the next hands the recording over.
 *
 * The recorder goes idle → starting (the agent is asked to stop speaking, the microphone opens) →
 * recording (from the moment sound arrives: the flag goes on, the start tone sounds) → handing
 * over (the recording is uploaded and routed; the flag is still on) → idle. A press while starting
 * cancels the start; a press while handing over is ignored, so there is never a second recording
 * that no press could stop. Cancelling (the panel was hidden) or disposing (the view that owns the
 * recorder went away) drops a recording in progress. In every case the microphone's tracks are
 * stopped before it is idle.
 */
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { errorText, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { setListening } from "../../client/live-status";
import { usePanelShown } from "../../client/panel-shown";
import { type Capture, startCapture } from "./capture";
import { type Signal, signal } from "./signal";
import { ignore } from "../../client/ignore";
import { playCue, START_TONE, STOP_TONE } from "./tone";

export const MIC_DENIED = "MIC_DENIED";
export const MIC_MISSING = "MIC_MISSING";

export interface RecorderActions {
  /** Runs with the finished recording; the recorder waits for it before it is idle again. */
  onRecording(audio: Blob): Promise<unknown>;
  /** Runs with `MIC_DENIED`, `MIC_MISSING` or the text of any other failure. */
  onFailure(problem: string): void;
}

/** The browser facilities the recorder uses; tests hand in their own. */
export interface MediaAccess {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  startCapture(stream: MediaStream): Capture;
}

export const browserMedia: MediaAccess = {
  getUserMedia(constraints) {
    const devices = typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
    // A page without capture at all has, as far as the user is concerned, no microphone.
    if (!devices?.getUserMedia) return Promise.reject(new DOMException("no capture devices", "NotFoundError"));
    return devices.getUserMedia(constraints);
  },
  startCapture,
};

/** A failure as the code or text the failure action is given. */
export function problemOf(error: unknown): string {
  const name = typeof error === "object" && error !== null && "name" in error ? String(error.name) : "";
  if (name === "NotAllowedError" || name === "SecurityError") return MIC_DENIED;
  // Audio is asked for with no constraints, so WebKitGTK's "overconstrained" can only mean that no
  // device can record at all: it says so where other engines say "not found".
  if (name === "NotFoundError" || name === "OverconstrainedError") return MIC_MISSING;
  return errorText(error);
}

function release(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** Where the recorder is; views show each one, so a press is answered at once. */
export type RecorderPhase = "idle" | "starting" | "recording" | "handing-over";

export class VoiceRecorder {
  #current: RecorderPhase = "idle";
  #flag = false;
  /** Fired by the press that stops the recording (or cancels a start). */
  #stopPress = signal();
  /** Set when the recording in progress is to be dropped rather than handed over. */
  #dropping = false;
  #disposed = false;
  readonly #watchers = new Set<() => void>();

  readonly #actions: RecorderActions;
  readonly #media: MediaAccess;

  constructor(actions: RecorderActions, media: MediaAccess = browserMedia) {
    this.#actions = actions;
    this.#media = media;
  }

  get phase(): RecorderPhase {
    return this.#current;
  }

  /** On while the microphone records and until its recording has been handed over. */
  get recording(): boolean {
    return this.#flag;
  }

  subscribe(watcher: () => void): () => void {
    this.#watchers.add(watcher);
    return () => this.#watchers.delete(watcher);
  }

  /** Starts a recording, or stops the one in progress and hands it over; resolves when idle again. */
  async toggle(): Promise<void> {
    if (this.#current === "starting" || this.#current === "recording") {
      this.#stopPress.fire();
      return;
    }
    // While handing over, the recording that just ended is still being sent: no second one.
    if (this.#current !== "idle" || this.#disposed) return;
    this.#enter("starting");
    this.#dropping = false;
    const stopped = (this.#stopPress = signal());
    try {
      // Speaking again interrupts the agent's speech.
      await tell(endpoint("voiceStop")).catch(ignore);
      if (stopped.fired) return;
      const stream = await this.#media.getUserMedia({ audio: true });
      let audio: Blob | null;
      try {
        audio = await this.#recordFrom(stream, stopped);
      } finally {
        // The microphone is free again before the recording is sent.
        release(stream);
      }
      if (!audio) return;
      this.#enter("handing-over");
      playCue(STOP_TONE);
      await this.#actions.onRecording(audio);
    } catch (error) {
      if (!this.#disposed && !this.#dropping) this.#actions.onFailure(problemOf(error));
    } finally {
      if (this.#flag) this.#setFlag(false);
      this.#enter("idle");
    }
  }

  /** Drops a recording in progress (or its start) and releases the microphone; nothing is sent. */
  cancel(): void {
    if (this.#current !== "starting" && this.#current !== "recording") return;
    this.#dropping = true;
    this.#stopPress.fire();
  }

  /** The owner went away: a recording in progress is dropped and the microphone released. */
  dispose(): void {
    this.#disposed = true;
    this.cancel();
    this.#watchers.clear();
  }

  #setFlag(on: boolean): void {
    this.#flag = on;
    setListening(on);
    this.#notify();
  }

  #enter(phase: RecorderPhase): void {
    this.#current = phase;
    this.#notify();
  }

  #notify(): void {
    for (const watcher of [...this.#watchers]) watcher();
  }

  /**
   * Records `stream` from the moment it is live until `stopped` fires or the microphone goes
   * away. Answers null when the start was cancelled before it was live, or when the recording
   * was dropped while it recorded.
   */
  async #recordFrom(stream: MediaStream, stopped: Signal): Promise<Blob | null> {
    if (stopped.fired) return null;
    const capture = this.#media.startCapture(stream);
    let beforeLive: "live" | "ended" | "stopped";
    try {
      beforeLive = await Promise.race([
        capture.live.then(() => "live" as const),
        capture.ended.then(() => "ended" as const),
        stopped.promise.then(() => "stopped" as const),
      ]);
    } catch (error) {
      // A capture that failed to go live still holds its recorder or audio context.
      capture.drop();
      throw error;
    }
    if (beforeLive !== "live") {
      capture.drop();
      return null;
    }
    this.#current = "recording";
    this.#setFlag(true);
    playCue(START_TONE);
    await Promise.race([stopped.promise, capture.ended]);
    if (this.#dropping || this.#disposed) {
      capture.drop();
      return null;
    }
    return capture.finish();
  }
}

export interface Microphone {
  recording: boolean;
  phase: RecorderPhase;
  /** Starts a recording, or stops the one in progress and hands its recording over. */
  toggle(): void;
}

/**
 * A recorder owned by the calling view: it follows the latest actions the view gives. A recording
 * in progress is dropped and the microphone released when the panel is hidden (views stay mounted
 * while it is collapsed, and nobody listens to a microphone they cannot see) and when the view
 * goes away.
 */
export function useVoiceRecorder(
  onRecording: RecorderActions["onRecording"],
  onFailure: RecorderActions["onFailure"],
  media: MediaAccess = browserMedia,
): Microphone {
  const latest = useRef({ onRecording, onFailure });
  latest.current = { onRecording, onFailure };
  const [recorder] = useState(
    () =>
      new VoiceRecorder(
        {
          onRecording: (audio) => latest.current.onRecording(audio),
          onFailure: (problem) => latest.current.onFailure(problem),
        },
        media,
      ),
  );
  const [recording, setRecording] = useState(false);
  const [phase, setPhase] = useState<RecorderPhase>("idle");
  const shown = usePanelShown();
  useEffect(() => {
    if (!shown) recorder.cancel();
  }, [shown, recorder]);
  useEffect(() => {
    const unsubscribe = recorder.subscribe(() => {
      setRecording(recorder.recording);
      setPhase(recorder.phase);
    });
    return () => {
      unsubscribe();
      recorder.dispose();
    };
  }, [recorder]);
  const toggle = useCallback(() => void recorder.toggle(), [recorder]);
  return { recording, phase, toggle };
}
