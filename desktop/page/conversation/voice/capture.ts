/**
 * Recording one microphone stream into one audio file.
 *
 * Where the browser's media recorder writes WebM or Ogg (Chromium, WebView2) it records with its
 * default settings. WebKitGTK's recorder, where GStreamer gives it one at all, only writes MP4: on
 * the GStreamer of current distributions its default (AAC) gives an empty file and Opus loses the
 * first second or more, so a short command would arrive empty. There the samples are taken through
 * Web Audio and written as a 16-bit WAV file, which loses nothing.
 *
 * Each such recording has an audio context of its own, apart from the cues': the first sound on an
 * output that has carried only silence can hold that output's rendering up for a second or more,
 * and a recording rendered by the same context loses what was said meanwhile.
 */
import tapUrl from "./tap-worklet.ts?worker&url";
import { signal } from "./signal";
import { newAudioContext } from "./tone";
import { ignore } from "../../client/ignore";

export interface Capture {
  /** Resolves once sound is being recorded (the microphone is live). */
  readonly live: Promise<void>;
  /** Resolves when the recording ended by itself (the microphone went away). */
  readonly ended: Promise<void>;
  /** Ends the recording and answers it as one typed blob. */
  finish(): Promise<Blob>;
  /** Ends the recording and throws it away. */
  drop(): void;
}

export const NO_RECORDER_TEXT = "This browser view cannot record audio.";

/** True when the browser's recorder writes a container that keeps a short recording whole. */
export function recorderKeepsShortRecordings(): boolean {
  if (typeof MediaRecorder === "undefined") return false;
  const supported = (type: string): boolean => {
    try {
      return MediaRecorder.isTypeSupported(type);
    } catch {
      return false;
    }
  };
  return supported("audio/webm") || supported("audio/ogg");
}

/** Starts recording `stream`; the tracks are the caller's to stop. */
export function startCapture(stream: MediaStream): Capture {
  if (recorderKeepsShortRecordings()) return recorderCapture(stream);
  const context = newAudioContext();
  if (!context) throw new Error(NO_RECORDER_TEXT);
  try {
    return samplesCapture(stream, context);
  } catch (error) {
    // The context is this recording's own: nobody else would close it.
    context.close().catch(ignore);
    throw error;
  }
}

/** The browser's own recorder, default settings: the whole recording arrives as one chunk at the end. */
function recorderCapture(stream: MediaStream): Capture {
  const recorder = new MediaRecorder(stream);
  const chunks: Blob[] = [];
  const live = signal();
  // Ended by a press, by the microphone going away, or by a failure.
  const ended = signal();
  let failed: unknown = null;
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  recorder.onstart = () => live.fire();
  recorder.onstop = () => ended.fire();
  recorder.onerror = (event) => {
    failed = (event as Event & { error?: unknown }).error ?? new Error("the recording failed");
    live.fire();
    ended.fire();
  };
  recorder.start();
  const stop = (): Promise<void> => {
    if (recorder.state !== "inactive") recorder.stop();
    return ended.promise;
  };
  return {
    live: live.promise.then(() => {
      if (failed) throw failed;
    }),
    ended: ended.promise,
    async finish() {
      await stop();
      if (failed) throw failed;
      return new Blob(chunks, { type: recorder.mimeType || chunks[0]?.type || "" });
    },
    drop() {
      void stop();
    },
  };
}

const BLOCK = 4096;
/** A context that has just started may hand over a little and then stall while its output opens. */
const SAMPLES_BEFORE_LIVE = 3 * BLOCK;

/** Loads the audio-thread tap into `context`; false where the view has no audio worklets. */
function loadTap(context: AudioContext): Promise<boolean> {
  if (!context.audioWorklet) return Promise.resolve(false);
  return context.audioWorklet.addModule(tapUrl).then(
    () => true,
    () => false,
  );
}

/**
 * Samples through Web Audio, written as mono 16-bit WAV: taken on the audio thread where the view
 * can (so a page busy drawing loses nothing), else by a script processor. `context` is the
 * recording's own and is closed when it ends.
 */
function samplesCapture(stream: MediaStream, context: AudioContext): Capture {
  // A context made after the press may wait for a user gesture that has passed; capture wakes it.
  if (context.state === "suspended") context.resume().catch(ignore);
  const source = context.createMediaStreamSource(stream);
  // The taps only run while connected to the output; a muted gain keeps them silent.
  const mute = context.createGain();
  mute.gain.value = 0;
  mute.connect(context.destination);
  const blocks: Float32Array[] = [];
  const live = signal();
  const ended = signal();
  let skipped = 0;
  let stopped = false;
  const take = (samples: Float32Array): void => {
    if (stopped) return;
    if (skipped < SAMPLES_BEFORE_LIVE) {
      skipped += samples.length;
      return;
    }
    blocks.push(samples);
    live.fire();
  };
  let tap: AudioNode | null = null;
  const tapped = loadTap(context).then((worklets) => {
    if (stopped) return;
    if (worklets) {
      const node = new AudioWorkletNode(context, "zul-tap", { channelCount: 1, channelCountMode: "explicit" });
      node.port.onmessage = (event: MessageEvent<Float32Array>) => take(event.data);
      tap = node;
    } else {
      const processor = context.createScriptProcessor(BLOCK, 1, 1);
      processor.onaudioprocess = (event) => take(new Float32Array(event.inputBuffer.getChannelData(0)));
      tap = processor;
    }
    source.connect(tap);
    tap.connect(mute);
  });
  for (const track of stream.getAudioTracks()) track.addEventListener("ended", () => ended.fire());
  const stop = (): void => {
    if (stopped) return;
    stopped = true;
    source.disconnect();
    tap?.disconnect();
    mute.disconnect();
    context.close().catch(ignore);
  };
  return {
    live: tapped.then(() => live.promise),
    ended: ended.promise,
    finish() {
      stop();
      return Promise.resolve(encodeWav(blocks, context.sampleRate));
    },
    drop: stop,
  };
}

/** Mono float samples as a 16-bit PCM WAV file. */
export function encodeWav(blocks: readonly Float32Array[], sampleRate: number): Blob {
  const count = blocks.reduce((sum, block) => sum + block.length, 0);
  const buffer = new ArrayBuffer(44 + count * 2);
  const view = new DataView(buffer);
  const ascii = (offset: number, text: string): void => {
    for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + count * 2, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, count * 2, true);
  let offset = 44;
  for (const block of blocks) {
    for (const sample of block) {
      const clipped = Math.max(-1, Math.min(1, sample));
      view.setInt16(offset, clipped < 0 ? clipped * 0x8000 : clipped * 0x7fff, true);
      offset += 2;
    }
  }
  return new Blob([buffer], { type: "audio/wav" });
}
