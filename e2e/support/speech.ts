import { execFile } from "node:child_process";
import { mkdtemp } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/** A WAV file of `phrase` spoken by espeak-ng, in a folder of its own; answers its path. */
export async function spokenPhrase(phrase: string): Promise<string> {
  const folder = await mkdtemp(path.join(os.tmpdir(), "zul-speech-"));
  const file = path.join(folder, "phrase.wav");
  await run("espeak-ng", ["-w", file, phrase]);
  return file;
}

/** Chromium's flags for a microphone that plays `wav` over and over, with no prompt. */
export const fakeMicrophoneFlags = (wav: string): string[] => [
  "--use-fake-device-for-media-stream",
  `--use-file-for-fake-audio-capture=${wav}`,
];
