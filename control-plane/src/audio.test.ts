import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { recogniseAudio } from "./audio.js";
import { wav } from "./test/audio.js";

const fixture = (name: string): Buffer => readFileSync(new URL(`./test/audio/${name}`, import.meta.url));

describe("recognising a recording", () => {
  // The WebM is written the way a live recorder writes it: segment and clusters of unknown size.
  test.each([
    ["a 1.5 s WAV", wav(24_000), "wav", 1.5],
    ["a 1.5 s live WebM of Opus", fixture("tone-1500ms.webm"), "webm", 1.5],
    ["a 1.5 s Ogg of Opus", fixture("tone-1500ms.ogg"), "ogg", 1.5],
  ])("%s: its container and its length", (_, bytes, container, seconds) => {
    const recording = recogniseAudio(bytes);
    expect(recording?.container).toBe(container);
    expect(recording?.seconds).toBeCloseTo(seconds, 1);
  });

  test("a WAV cut short counts the samples that came", () => {
    expect(recogniseAudio(wav(32_000).subarray(0, 44 + 16_000))?.seconds).toBeCloseTo(0.5, 3);
  });

  test("an MP4 whose recorder left the duration out is recognised without a length", () => {
    const head = Buffer.from("00000020667479706d7034320000000069736f6d6d70343200000000", "hex");
    expect(recogniseAudio(head)).toEqual({ container: "mp4", seconds: null });
  });

  test.each([
    ["JSON", Buffer.from('{"text":"hello"}')],
    ["a PNG", Buffer.from("89504e470d0a1a0a0000000d49484452", "hex")],
    ["a RIFF that is not WAVE", Buffer.from("RIFF\0\0\0\0AVI LIST")],
    ["three bytes", Buffer.from([0x1a, 0x45, 0xdf])],
  ])("%s is not a recording", (_, bytes) => {
    expect(recogniseAudio(bytes)).toBeNull();
  });

  test("a truncated or garbled WebM is still recognised and never throws", () => {
    const webm = fixture("tone-1500ms.webm");
    for (const cut of [4, 40, 200, webm.length - 3]) {
      expect(recogniseAudio(webm.subarray(0, cut))?.container).toBe("webm");
    }
    const garbled = Buffer.from(webm);
    garbled.fill(0xff, 60, 400);
    expect(recogniseAudio(garbled)?.container).toBe("webm");
  });

  test.each([
    ["a WebM block whose track number runs past the end", "1a45dfa380a3840100000000000000", "webm"],
    [
      "a version-1 MP4 movie header cut inside its duration",
      `0000000866747970000000706d76686401${"00".repeat(27)}`,
      "mp4",
    ],
  ])("%s is recognised without a length and never throws", (_, hex, container) => {
    expect(recogniseAudio(Buffer.from(hex, "hex"))).toEqual({ container, seconds: null });
  });
});
