import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { waitFor } from "@testing-library/preact";
import { resetClientForTests } from "../../client/api";
import { LiveStatus, resetLiveStatusForTests } from "../../client/live-status";
import {
  installFakeBridge,
  installFakeControlPlane,
  type FakeBridge,
  type FakeControlPlane,
} from "../../testing/fakes";
import {
  blobBytes,
  FakeMediaRecorder,
  installFakeMedia,
  RECORDED_BYTES,
  RECORDED_TYPE,
  type FakeMedia,
} from "../../testing/media";
import { encodeWav, startCapture } from "./capture";
import { browserMedia, MIC_DENIED, MIC_MISSING, problemOf, VoiceRecorder, type MediaAccess } from "./recorder";

let cp: FakeControlPlane;
let shell: FakeBridge;
let media: FakeMedia;

beforeEach(() => {
  resetClientForTests();
  resetLiveStatusForTests();
  shell = installFakeBridge();
  cp = installFakeControlPlane();
  cp.on("POST /api/voice/stop", { ok: true });
  media = installFakeMedia();
});
afterEach(() => {
  media.restore();
  cp.restore();
  shell.restore();
});

function recorder(access: MediaAccess = browserMedia) {
  const handedOver: Blob[] = [];
  const problems: string[] = [];
  let finishHandOver = (): void => undefined;
  const made = new VoiceRecorder(
    {
      onRecording: (audio) => {
        handedOver.push(audio);
        return new Promise<void>((resolve) => (finishHandOver = resolve));
      },
      onFailure: (problem) => problems.push(problem),
    },
    access,
  );
  return { made, handedOver, problems, finishHandOver: () => finishHandOver() };
}

const listening = (): boolean => LiveStatus.snapshot.listening;

describe("push to talk", () => {
  test("a press asks the agent to stop speaking, then records; the next press hands the recording over", async () => {
    const { made, handedOver, finishHandOver } = recorder();
    const run = made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    expect(cp.seen("POST /api/voice/stop")).toHaveLength(1);
    expect(media.streams).toHaveLength(1);
    expect(listening()).toBe(true);

    void made.toggle();
    await waitFor(() => expect(handedOver).toHaveLength(1));
    const audio = handedOver[0] as Blob;
    expect(audio.type).toBe(RECORDED_TYPE);
    expect(await blobBytes(audio)).toEqual(RECORDED_BYTES);
    // The microphone is free while the recording is sent; the listening colour stays on until it was.
    expect(media.open()).toEqual([]);
    expect(made.recording).toBe(true);
    expect(listening()).toBe(true);

    finishHandOver();
    await run;
    expect(made.recording).toBe(false);
    expect(listening()).toBe(false);
  });

  test("the stop-speaking call failing does not keep the recording from starting", async () => {
    cp.on("POST /api/voice/stop", { status: 500, body: { detail: "no speaker" } });
    const { made } = recorder();
    void made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
  });

  test("a press while the recording is handed over starts nothing and leaves no microphone open", async () => {
    const { made, handedOver, finishHandOver } = recorder();
    const run = made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    void made.toggle();
    await waitFor(() => expect(handedOver).toHaveLength(1));
    await made.toggle();
    await made.toggle();
    expect(media.streams).toHaveLength(1);
    expect(cp.seen("POST /api/voice/stop")).toHaveLength(1);
    finishHandOver();
    await run;
    expect(media.open()).toEqual([]);
  });

  test("a press before the microphone is live cancels the start and releases it", async () => {
    const { made, handedOver, problems } = recorder();
    const release = media.hold();
    const run = made.toggle();
    await waitFor(() => expect(cp.seen("POST /api/voice/stop")).toHaveLength(1));
    await made.toggle();
    release();
    await run;
    expect(media.streams).toHaveLength(1);
    expect(media.open()).toEqual([]);
    expect([handedOver, problems, made.recording, listening()]).toEqual([[], [], false, false]);
  });

  test("a cancelled recording is dropped without a problem and the recorder records again", async () => {
    const { made, handedOver, problems, finishHandOver } = recorder();
    const run = made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    made.cancel();
    await run;
    expect(media.open()).toEqual([]);
    expect([handedOver, problems, made.recording, listening()]).toEqual([[], [], false, false]);

    const again = made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    void made.toggle();
    await waitFor(() => expect(handedOver).toHaveLength(1));
    finishHandOver();
    await again;
    expect(media.streams).toHaveLength(2);
  });

  test("when its owner goes away the recording is dropped and the microphone released", async () => {
    const { made, handedOver } = recorder();
    const run = made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    made.dispose();
    await run;
    expect(media.open()).toEqual([]);
    expect(handedOver).toEqual([]);
    expect(listening()).toBe(false);
    await made.toggle();
    expect(media.streams).toHaveLength(1);
  });

  test("a microphone that goes away ends the recording, which is handed over", async () => {
    const { made, handedOver, finishHandOver } = recorder();
    const run = made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    media.streams[0]?.track.end();
    await waitFor(() => expect(handedOver).toHaveLength(1));
    finishHandOver();
    await run;
    expect(made.recording).toBe(false);
  });

  test("a capture that fails before it is live is dropped, and the failure is given", async () => {
    const drops: unknown[] = [];
    const { made, handedOver, problems } = recorder({
      getUserMedia: browserMedia.getUserMedia,
      startCapture(stream) {
        const capture = startCapture(stream);
        return {
          live: Promise.reject(new Error("no input")),
          ended: capture.ended,
          finish: () => capture.finish(),
          drop() {
            drops.push(stream);
            capture.drop();
          },
        };
      },
    });
    await made.toggle();
    expect(drops).toEqual([media.streams[0]]);
    expect(FakeMediaRecorder.instances.map((each) => each.state)).toEqual(["inactive"]);
    expect(media.open()).toEqual([]);
    expect([handedOver, problems, made.recording, listening()]).toEqual([[], ["Error: no input"], false, false]);
  });

  test.each([
    ["NotAllowedError", MIC_DENIED],
    ["SecurityError", MIC_DENIED],
    ["NotFoundError", MIC_MISSING],
    ["OverconstrainedError", MIC_MISSING],
    ["NotReadableError", "NotReadableError: refused"],
  ])("the browser's %s becomes %s, and nothing stays on", async (name, problem) => {
    media.failWith(name);
    const { made, problems } = recorder();
    await made.toggle();
    expect(problems).toEqual([problem]);
    expect([made.recording, listening()]).toEqual([false, false]);
  });

  test("a page without any capture counts as having no microphone", async () => {
    media.restore();
    Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: undefined });
    const { made, problems } = recorder();
    await made.toggle();
    expect(problems).toEqual([MIC_MISSING]);
  });

  test("other failures are given as text", () => {
    expect(problemOf(new Error("broken"))).toBe("Error: broken");
    expect(problemOf("plain")).toBe("plain");
  });

  test("without an audio context there are no tones, and recording works as usual", async () => {
    expect((globalThis as { AudioContext?: unknown }).AudioContext).toBeUndefined();
    const { made, handedOver } = recorder();
    void made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    void made.toggle();
    await waitFor(() => expect(handedOver).toHaveLength(1));
  });
});

describe("tones", () => {
  test("each cue sweeps a sine between its frequencies and fades in and out", async () => {
    const calls: string[] = [];
    const param = (name: string) => ({
      setValueAtTime: (value: number, at: number) => calls.push(`${name} set ${value} @${at.toFixed(3)}`),
      exponentialRampToValueAtTime: (value: number, at: number) =>
        calls.push(`${name} ramp ${value} @${at.toFixed(3)}`),
    });
    class FakeContext {
      state = "suspended";
      currentTime = 10;
      destination = {};
      resume = vi.fn(() => Promise.resolve());
      createOscillator = () => ({
        type: "",
        frequency: param("frequency"),
        connect: () => undefined,
        start: (at: number) => calls.push(`start @${at.toFixed(3)}`),
        stop: (at: number) => calls.push(`stop @${at.toFixed(3)}`),
      });
      createGain = () => ({ gain: param("gain"), connect: () => undefined });
    }
    vi.stubGlobal("AudioContext", FakeContext);
    const tone = await import("./tone");
    tone.resetTonesForTests();
    tone.playTone(520, 880, 0.12);
    expect(calls).toEqual([
      "frequency set 520 @10.000",
      "frequency ramp 880 @10.120",
      "gain set 0.0001 @10.000",
      "gain ramp 0.16 @10.012",
      "gain ramp 0.0001 @10.120",
      "start @10.000",
      "stop @10.140",
    ]);
    // One context for every cue.
    expect(tone.sharedAudioContext()).toBe(tone.sharedAudioContext());
    vi.unstubAllGlobals();
    tone.resetTonesForTests();
  });

  test("the rising cue sounds once the microphone is live, the falling one when it stops, before the hand-over", async () => {
    const heard: string[] = [];
    class SweepContext {
      state = "running";
      currentTime = 0;
      destination = {};
      createOscillator = () => {
        let from = 0;
        return {
          frequency: {
            setValueAtTime: (value: number) => (from = value),
            exponentialRampToValueAtTime: (to: number) => heard.push(`${from}→${to} Hz`),
          },
          connect: () => undefined,
          start: () => undefined,
          stop: () => undefined,
        };
      };
      createGain = () => ({
        gain: { setValueAtTime: () => undefined, exponentialRampToValueAtTime: () => undefined },
        connect: () => undefined,
      });
    }
    vi.stubGlobal("AudioContext", SweepContext);
    const { resetTonesForTests } = await import("./tone");
    resetTonesForTests();
    const made = new VoiceRecorder({
      onRecording: () => {
        heard.push("handed over");
        return Promise.resolve();
      },
      onFailure: (problem) => heard.push(problem),
    });
    const run = made.toggle();
    await waitFor(() => expect(made.recording).toBe(true));
    expect(heard).toEqual(["520→880 Hz"]);
    void made.toggle();
    await run;
    expect(heard).toEqual(["520→880 Hz", "760→420 Hz", "handed over"]);
    vi.unstubAllGlobals();
    resetTonesForTests();
  });

  test("a context that cannot be made leaves the cues silent", async () => {
    vi.stubGlobal("AudioContext", function refused() {
      throw new Error("too many contexts");
    });
    const tone = await import("./tone");
    tone.resetTonesForTests();
    expect(() => tone.playTone(760, 420, 0.16)).not.toThrow();
    expect(tone.sharedAudioContext()).toBeNull();
    vi.unstubAllGlobals();
    tone.resetTonesForTests();
  });
});

test("samples become a 16-bit mono WAV file of the same length", async () => {
  const wav = encodeWav([new Float32Array([0, 1, -1]), new Float32Array([0.5, 2])], 16_000);
  const view = new DataView((await blobBytes(wav)).buffer);
  expect(wav.type).toBe("audio/wav");
  expect(view.byteLength).toBe(44 + 10);
  expect([view.getUint32(24, true), view.getUint32(40, true)]).toEqual([16_000, 10]);
  expect([0, 1, 2, 3, 4].map((i) => view.getInt16(44 + i * 2, true))).toEqual([0, 32767, -32768, 16383, 32767]);
});
