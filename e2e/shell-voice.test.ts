import { mkdir, rm } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { Panel } from "@zul/test-support/panel";
import { REPO_ROOT } from "@zul/test-support/paths";
import { shellRequest, startShellStack, type ShellStack } from "@zul/test-support/shell-window";
import { spokenPhrase, startVirtualMicrophone, type VirtualMicrophone } from "@zul/test-support/speech";
import { waitFor } from "@zul/test-support/wait";
import type { HeardRecording } from "@zul/control-plane/test-types";

// The real shell records from a PulseAudio source that speaks a phrase over and over. The panel's
// own sounds play into the sink that source hears: the start cue is the first sound on that output
// and holds its rendering up for a while, which a recording must live through whole.
const SCREEN = { width: 1280, height: 800 };
/** Pictures of the window, for whoever looks into a failure. */
const PICTURES = path.join(REPO_ROOT, "build", "shots", "shell-voice");

beforeAll(() => rm(PICTURES, { recursive: true, force: true }));

describe.each([
  ["without a compositor", false],
  ["with a compositor", true],
])("the real shell %s", (name, compositor) => {
  let shell: ShellStack;
  let microphone: VirtualMicrophone;
  let oracle: Panel;

  beforeAll(async () => {
    await mkdir(path.join(PICTURES, name), { recursive: true });
    microphone = await startVirtualMicrophone(await spokenPhrase("open billing"));
    shell = await startShellStack(
      SCREEN,
      path.join(PICTURES, name),
      { PULSE_SERVER: microphone.server },
      { compositor },
    );
    oracle = await Panel.openOnline(shell.stack, { width: 460, height: SCREEN.height });
  }, 120_000);

  afterAll(async () => {
    await oracle?.close();
    await shell?.stop();
    await microphone?.stop();
  });

  const isBlue = ([red = 0, , blue = 0]: number[]): boolean => blue - red > 100;
  /** The listening colour is the accent's blue, read from the oracle (the same page, the same accent). */
  let listeningColour: number[] = [];
  const isListening = (rgb: number[]): boolean =>
    rgb.every((value, index) => Math.abs(value - (listeningColour[index] ?? -100)) < 16);
  const isWhite = (rgb: number[]): boolean => rgb.every((value) => value > 220);

  test("in the real window: talk for a second, the recording reaches the control plane whole, and the microphone is let go", async () => {
    const { simulator, window } = shell;
    await simulator.call("PUT", "/_test/world/voice", {
      transcripts: ["open billing"],
      default_transcript: "",
      spoken: [],
      stops: 0,
      recordings: [],
    });
    // The upload takes a while, so the hand-over can be seen.
    await simulator.call("POST", "/_test/faults", {
      method: "POST",
      path: "/api/voice/transcribe",
      delay_ms: 2000,
      times: 1,
    });

    const page = oracle.page;
    const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--blue"));
    listeningColour = [1, 3, 5].map((at) => parseInt(accent.trim().slice(at, at + 2), 16));
    const talk = page.getByRole("dialog", { name: "Voice" }).getByRole("button", { name: "Talk", exact: true });
    // The talk button sits low, where the helper that finds targets does not look.
    const fab = page.getByRole("button", { name: "Talk to ZUL" });
    const fabBox = await fab.boundingBox();
    if (!fabBox) throw new Error("the talk button is not drawn");
    await fab.click();
    const talkAt = await window.centre(talk, "the push-to-talk button");
    // The push-to-talk button is a blue disc with the microphone's hollow outline at its centre.
    await window.click(Math.round(fabBox.x + fabBox.width / 2), Math.round(fabBox.y + fabBox.height / 2));
    await waitFor("the voice view", async () => (isBlue(await window.colour(...talkAt)) ? true : undefined));
    const edge = await page.locator(".edge").boundingBox();
    if (!edge) throw new Error("the edge strip is not drawn");
    const edgeColour = () => window.colour(Math.round(edge.x + edge.width / 2), Math.round(edge.y + edge.height / 2));

    // Recording shows the stop square, white, once the microphone is live. The test sees the
    // window from outside, and a busy web process draws and handles presses late, so the time held
    // is known only between two bounds: at least from the stop square showing to the stop press,
    // at most from the start press to the upload, which the page sends once the stop has landed.
    const startPressed = Date.now();
    await window.click(...talkAt);
    await waitFor(
      "the shell recording",
      async () => (isWhite(await window.colour(...talkAt)) ? true : undefined),
      30_000,
    );
    const seenRecording = Date.now();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const stopPressed = Date.now();
    await window.click(...talkAt);
    const isUpload = shellRequest("POST", "/api/voice/transcribe");
    await waitFor("the recording's upload", async () => (await window.seenRequests()).find(isUpload));
    const held = { atLeast: (stopPressed - seenRecording) / 1000, atMost: (Date.now() - startPressed) / 1000 };

    // The listening colour stays while the recording is handed over, and goes when it is done.
    expect(isListening(await edgeColour())).toBe(true);
    await window.picture("handing-over");
    await waitFor("the spoken confirmation", async () =>
      (await window.seenRequests()).find(
        (r) =>
          r.origin === "zul://app" &&
          r.path === "/api/voice/speak" &&
          JSON.stringify(r.body).includes("Opening billing."),
      ),
    );
    await waitFor("the listening colour to go", async () => (isListening(await edgeColour()) ? undefined : true));
    await window.picture("voice-heard");

    const { voice } = await simulator.call<{ voice: { recordings: HeardRecording[] } }>("GET", "/_test/world");
    expect(voice.recordings).toHaveLength(1);
    const [recording] = voice.recordings;
    expect(recording).toMatchObject({ container: "wav", content_type: "audio/wav" });
    expect(recording?.seconds).toBeGreaterThan(held.atLeast * 0.8);
    expect(recording?.seconds).toBeLessThan(held.atMost * 1.2);
    // Nothing in the shell's process still captures.
    await waitFor("the capture stream to close", async () =>
      (await microphone.captureStreams()).length === 0 ? true : undefined,
    );
  }, 120_000);
});
