/**
 * A microphone and media recorder for view tests: `getUserMedia` hands out fake streams (or fails
 * with the error a test sets), and the recorder writes one WebM chunk when it stops, like Chromium's.
 */

export class FakeTrack {
  readyState: "live" | "ended" = "live";
  private readonly endedListeners: (() => void)[] = [];
  stop(): void {
    this.readyState = "ended";
  }
  addEventListener(_: "ended", listener: () => void): void {
    this.endedListeners.push(listener);
  }
  /** The device went away. */
  end(): void {
    this.readyState = "ended";
    for (const listener of this.endedListeners) listener();
  }
}

export class FakeStream {
  readonly track = new FakeTrack();
  getTracks(): FakeTrack[] {
    return [this.track];
  }
  getAudioTracks(): FakeTrack[] {
    return [this.track];
  }
}

export const RECORDED_TYPE = "audio/webm;codecs=opus";
/** What every fake recording holds: the WebM signature and a little more. */
export const RECORDED_BYTES = new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 1, 2, 3, 4]);

export class FakeMediaRecorder {
  static instances: FakeMediaRecorder[] = [];
  static isTypeSupported(type: string): boolean {
    return type.startsWith("audio/webm");
  }

  state: "inactive" | "recording" = "inactive";
  readonly mimeType = RECORDED_TYPE;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstart: (() => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: ((event: { error: unknown }) => void) | null = null;

  constructor(readonly stream: FakeStream) {
    FakeMediaRecorder.instances.push(this);
    stream.track.addEventListener("ended", () => this.stop());
  }

  start(): void {
    this.state = "recording";
    setTimeout(() => this.onstart?.(), 0);
  }

  stop(): void {
    if (this.state === "inactive") return;
    this.state = "inactive";
    setTimeout(() => {
      this.ondataavailable?.({ data: new Blob([RECORDED_BYTES], { type: RECORDED_TYPE }) });
      this.onstop?.();
    }, 0);
  }
}

export interface FakeMedia {
  streams: FakeStream[];
  /** Makes the next `getUserMedia` calls fail with a DOMException of this name. */
  failWith(name: string | null): void;
  /** Holds `getUserMedia` answers until `release` (the user has not answered the prompt yet). */
  hold(): () => void;
  /** The streams whose tracks are still live. */
  open(): FakeStream[];
  restore(): void;
}

export function installFakeMedia(): FakeMedia {
  const streams: FakeStream[] = [];
  let failure: string | null = null;
  let held: Promise<void> | null = null;
  const realRecorder = (globalThis as { MediaRecorder?: unknown }).MediaRecorder;
  const realDevices = Object.getOwnPropertyDescriptor(navigator, "mediaDevices");
  FakeMediaRecorder.instances = [];
  (globalThis as { MediaRecorder?: unknown }).MediaRecorder = FakeMediaRecorder;
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: {
      async getUserMedia(): Promise<FakeStream> {
        if (held) await held;
        if (failure) throw new DOMException("refused", failure);
        const stream = new FakeStream();
        streams.push(stream);
        return stream;
      },
    },
  });
  return {
    streams,
    failWith: (name) => void (failure = name),
    hold() {
      let release = (): void => undefined;
      held = new Promise<void>((resolve) => (release = resolve));
      return () => {
        held = null;
        release();
      };
    },
    open: () => streams.filter((stream) => stream.track.readyState === "live"),
    restore() {
      (globalThis as { MediaRecorder?: unknown }).MediaRecorder = realRecorder;
      if (realDevices) Object.defineProperty(navigator, "mediaDevices", realDevices);
      else delete (navigator as { mediaDevices?: unknown }).mediaDevices;
    },
  };
}

/** A blob's bytes (jsdom's Blob has no `arrayBuffer`). */
export function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}
