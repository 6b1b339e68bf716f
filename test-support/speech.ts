import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, rename, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { REPO_ROOT } from "./paths.js";
import { waitFor } from "./wait.js";
import { stopChild } from "./xserver.js";

const run = promisify(execFile);

/** A WAV file of `phrase` spoken by espeak-ng, made once in the build folder; answers its path. */
export async function spokenPhrase(phrase: string): Promise<string> {
  const folder = path.join(REPO_ROOT, "build", "speech");
  const file = path.join(folder, `${phrase.replace(/[^a-z0-9]+/gi, "-")}.wav`);
  if (!existsSync(file)) {
    await mkdir(folder, { recursive: true });
    // Written aside and moved in whole, so a run cut short never leaves half a phrase behind.
    await run("espeak-ng", ["-w", `${file}.part`, phrase]);
    await rename(`${file}.part`, file);
  }
  return file;
}

/** Chromium's flags for a microphone that plays `wav` over and over, with no prompt. */
export const fakeMicrophoneFlags = (wav: string): string[] => [
  "--use-fake-device-for-media-stream",
  `--use-file-for-fake-audio-capture=${wav}`,
];

/** A private PulseAudio server whose default source plays a phrase over and over. */
export interface VirtualMicrophone {
  /** What a client sets PULSE_SERVER to. */
  server: string;
  /**
   * The capture streams clients hold open now, one line each (`pactl list short source-outputs`),
   * leaving out the one the server's own source keeps on the sink it hears.
   */
  captureStreams(): Promise<string[]>;
  stop(): Promise<void>;
}

/**
 * Starts PulseAudio in a folder of its own (socket, state and cookie all inside it) with a null
 * sink "speech" and a source "mic" that hears whatever the sink plays, and plays `wav` into the
 * sink in a loop. The test's own Pulse server, so nothing on the machine is listened to or changed.
 */
export async function startVirtualMicrophone(wav: string): Promise<VirtualMicrophone> {
  const folder = await mkdtemp(path.join(os.tmpdir(), "zul-pulse-"));
  const server = `unix:${path.join(folder, "native")}`;
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: folder,
    XDG_RUNTIME_DIR: folder,
    XDG_CONFIG_HOME: path.join(folder, "config"),
    PULSE_SERVER: server,
  };
  const daemon: ChildProcess = spawn(
    "pulseaudio",
    [
      "-n",
      "--daemonize=no",
      "--exit-idle-time=-1",
      "--use-pid-file=no",
      "--disallow-exit",
      "-L",
      `module-native-protocol-unix socket=${path.join(folder, "native")} auth-anonymous=1`,
      "-L",
      "module-null-sink sink_name=speech",
      "-L",
      "module-remap-source master=speech.monitor source_name=mic",
    ],
    { env, stdio: "ignore" },
  );
  const pactl = async (...args: string[]): Promise<string> =>
    (await run("pactl", args, { env, timeout: 10_000 })).stdout;
  let feeder: ChildProcess | undefined;
  const stop = async (): Promise<void> => {
    // The loop and the player it runs share their own process group.
    if (feeder?.pid && feeder.exitCode === null) process.kill(-feeder.pid, "SIGTERM");
    await stopChild(daemon);
    await rm(folder, { recursive: true, force: true });
  };
  try {
    await waitFor(
      "PulseAudio to answer",
      () =>
        pactl("info").then(
          () => true,
          () => undefined,
        ),
      20_000,
    );
    await pactl("set-default-source", "mic");
    await pactl("set-default-sink", "speech");
    feeder = spawn("sh", ["-c", 'while :; do paplay -d speech "$0" || sleep 0.2; done', wav], {
      env,
      stdio: "ignore",
      detached: true,
    });
  } catch (error) {
    await stop();
    throw error;
  }
  return {
    server,
    async captureStreams() {
      const lines = (await pactl("list", "short", "source-outputs")).split("\n");
      return lines.filter((line) => line.includes("protocol-native"));
    },
    stop,
  };
}
