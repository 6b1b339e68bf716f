import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Locator } from "playwright-core";
import { launchChromium } from "@zul/test-support/browser";
import { Panel, startStack, type OpenOptions, type Stack } from "@zul/test-support/panel";
import { fakeMicrophoneFlags, spokenPhrase } from "@zul/test-support/speech";
import { seenRequests } from "@zul/test-support/views";
import { framesDrawn } from "@zul/test-support/wait";
import type { HeardRecording } from "@zul/control-plane/test-types";

// Every stream the page opens is kept, so a test can see that none is left open; every ask is counted.
const KEEP_STREAMS = `
  window.__streams = [];
  window.__asks = 0;
  const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    window.__asks++;
    const stream = await ask(constraints);
    window.__streams.push(stream);
    return stream;
  };
`;

let stack: Stack;
let panel: Panel;

beforeAll(async () => {
  stack = await startStack(fakeMicrophoneFlags(await spokenPhrase("open billing")));
});
afterAll(async () => {
  await stack?.stop();
});
beforeEach(() => stack.simulator.call("POST", "/_test/reset"));
afterEach(async () => {
  await panel?.close();
});

async function openPanel(options: OpenOptions = { permissions: ["microphone"] }, on: Stack = stack): Promise<Panel> {
  panel = await Panel.openOnline(on, { ...options, beforeLoad: KEEP_STREAMS });
  return panel;
}

const page = () => panel.page;
const world = () =>
  stack.simulator.call<{ voice: { recordings: HeardRecording[]; stops: number; spoken: { text: string }[] } }>(
    "GET",
    "/_test/world",
  );
/** The next recordings are heard as these phrases. */
const hear = (...transcripts: string[]) =>
  stack.simulator.call("PUT", "/_test/world/voice", {
    transcripts,
    default_transcript: "",
    spoken: [],
    stops: 0,
    recordings: [],
  });
/** True once every track the page opened has been stopped. */
const allReleased = () =>
  page().evaluate(() =>
    (window as unknown as { __streams: MediaStream[] }).__streams.every((stream) =>
      stream.getTracks().every((track) => track.readyState === "ended"),
    ),
  );
const opened = () => page().evaluate(() => (window as unknown as { __streams: MediaStream[] }).__streams.length);

/**
 * Presses `start`, keeps recording for about `ms` once it shows it records, presses `stop`. Answers
 * the time held in seconds as two bounds, since the test sees the page from outside: at least from
 * the Stop button showing to the stop press, at most from the start press to the stop press landing.
 */
async function hold(start: Locator, stop: Locator, ms: number): Promise<{ atLeast: number; atMost: number }> {
  const pressed = Date.now();
  await start.click();
  await stop.waitFor();
  const shown = Date.now();
  await page().waitForTimeout(ms);
  const stopping = Date.now();
  await stop.click();
  return { atLeast: (stopping - shown) / 1000, atMost: (Date.now() - pressed) / 1000 };
}

async function openAgentChat(): Promise<void> {
  await panel.goTo("Chat");
  await page()
    .locator(".dir-card", { has: page().locator(".dir-title", { hasText: "ZUL" }) })
    .click();
  await page().getByRole("combobox", { name: "Conversation" }).waitFor();
}

describe("the chat's microphone", () => {
  test("records, uploads into the selected conversation, shows listening until the hand-over ends, and lets go", async () => {
    // A waiting approval would colour the panel red over listening.
    await stack.simulator.call("PUT", "/_test/world/approvals", []);
    await openPanel();
    await openAgentChat();
    await hear("open billing");
    // The upload takes a while, so the hand-over can be seen.
    await stack.simulator.call("POST", "/_test/faults", {
      method: "POST",
      path: "/api/voice/transcribe",
      delay_ms: 1500,
      times: 1,
    });
    const speak = page().getByRole("button", { name: "Speak", exact: true });
    const stop = page().getByRole("button", { name: "Stop recording and send" });
    const held = await hold(speak, stop, 1200);
    await expect.poll(() => panel.colour()).toBe("cyan");
    const [upload] = await seenRequests(panel, "POST", "/api/voice/transcribe");
    expect(upload?.query).toBe("route=true&conversation_id=conv-agent");
    await speak.waitFor();
    await expect.poll(() => panel.colour()).not.toBe("cyan");

    const [recording] = (await world()).voice.recordings;
    expect(recording).toMatchObject({ container: "webm", content_type: "audio/webm;codecs=opus" });
    expect(recording?.seconds).toBeGreaterThan(held.atLeast * 0.8);
    expect(recording?.seconds).toBeLessThan(held.atMost * 1.2);
    // The stop-speaking call came before the microphone opened; the microphone is free again.
    expect((await world()).voice.stops).toBe(1);
    expect(await opened()).toBe(1);
    expect(await allReleased()).toBe(true);
  });

  test("an empty transcript sends nothing and says so", async () => {
    await openPanel();
    await openAgentChat();
    await hear("");
    await hold(
      page().getByRole("button", { name: "Speak", exact: true }),
      page().getByRole("button", { name: "Stop recording and send" }),
      300,
    );
    await page().getByText("Didn’t catch that — nothing was sent.").waitFor();
    expect(await allReleased()).toBe(true);
  });

  test("a refused microphone shows the blocked help, reading the machine's status once", async () => {
    await openPanel({ permissions: [] });
    await openAgentChat();
    await page().getByRole("button", { name: "Speak", exact: true }).click();
    const help = page().locator('.voice-fix-card[data-form="blocked"]');
    await help.getByText("The desktop is blocking the microphone").waitFor();
    await panel.answer("open_settings", { value: "gnome-control-center microphone" });
    await help.getByRole("button", { name: "Open the microphone settings" }).click();
    await help.getByText("gnome-control-center microphone").waitFor();
    expect(await panel.calls("open_settings")).toEqual([{ page: "microphone" }]);
    await seenRequests(panel, "GET", "/api/system/mic");
    await page().getByRole("button", { name: "Speak", exact: true }).click();
    // The second ask was refused and the page has drawn (and run the effects of) what follows.
    await expect.poll(() => page().evaluate(() => (window as unknown as { __asks: number }).__asks)).toBe(2);
    await framesDrawn(page(), 2);
    expect((await panel.requests()).filter((r) => r.path === "/api/system/mic")).toHaveLength(1);
  });

  test("a browser with no microphone at all shows the missing help", async () => {
    const plain = await launchChromium();
    try {
      await openPanel({ permissions: ["microphone"] }, { ...stack, browser: plain });
      await openAgentChat();
      await page().getByRole("button", { name: "Speak", exact: true }).click();
      await page()
        .locator('.voice-fix-card[data-form="missing"]')
        .getByText("No microphone is connected to this PC")
        .waitFor();
    } finally {
      await panel.close();
      await plain.close();
    }
  });
});

describe("the voice view", () => {
  test("over the panel: talk, see what was heard and what the router did, hear it confirmed; close gives the keyboard back", async () => {
    await openPanel();
    await hear("open billing");
    const talk = page().getByRole("button", { name: "Talk to ZUL" });
    await talk.click();
    const voice = page().getByRole("dialog", { name: "Voice" });
    await hold(
      voice.getByRole("button", { name: "Talk", exact: true }),
      voice.getByRole("button", { name: "Stop", exact: true }),
      500,
    );
    await voice.getByText("“open billing”").waitFor();
    await voice.locator('[data-routed="open_workspace"]').waitFor();
    await expect.poll(async () => (await world()).voice.spoken.map((s) => s.text)).toEqual(["Opening billing."]);

    await voice.getByRole("button", { name: "Stop speaking" }).click();
    await expect.poll(async () => (await world()).voice.stops).toBe(2);
    expect(await allReleased()).toBe(true);

    await page().keyboard.press("Escape");
    await voice.waitFor({ state: "detached" });
    expect(await panel.isOpen()).toBe(true);
    expect(await talk.evaluate((button) => button === document.activeElement)).toBe(true);
  });

  test("a hostile transcript shows as text, runs nothing and keeps the layout", async () => {
    await openPanel();
    const markup = `<img src=x onerror="document.title='owned'">`;
    await hear(`${markup} ${"w".repeat(10_000)}`);
    await page().getByRole("button", { name: "Talk to ZUL" }).click();
    const voice = page().getByRole("dialog", { name: "Voice" });
    await hold(
      voice.getByRole("button", { name: "Talk", exact: true }),
      voice.getByRole("button", { name: "Stop", exact: true }),
      300,
    );
    await voice.getByText(markup).waitFor();
    expect(await page().locator("img[src=x]").count()).toBe(0);
    expect(await page().title()).not.toBe("owned");
    // The 10,000-character word wraps inside the view instead of widening it.
    const widths = await page().evaluate(() => ({
      page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      voice: (document.querySelector("[role=dialog]")?.scrollWidth ?? 0) - window.innerWidth,
    }));
    expect(widths.page).toBeLessThanOrEqual(0);
    expect(widths.voice).toBeLessThanOrEqual(0);
  });

  test("in the workspace on a short panel, the voice view scrolls under the places bar and its centre disc", async () => {
    await openPanel({ permissions: ["microphone"], height: 560 });
    await panel.goTo("workspace");
    await panel.mode("Voice");
    const onTop = await page().evaluate(() => {
      const disc = document.querySelector(".markbtn")?.getBoundingClientRect();
      if (!disc) return "no disc";
      const hit = document.elementFromPoint(disc.x + disc.width / 2, disc.y + disc.height / 2);
      return hit?.closest(".mark-tab") ? "disc" : (hit?.className ?? "nothing");
    });
    expect(onTop).toBe("disc");
    await page().getByRole("button", { name: "Open the ZUL workspace" }).click({ timeout: 5000 });
  });

  test("in the workspace: no close button, and Escape goes back to Chat", async () => {
    await openPanel();
    await panel.goTo("workspace");
    await panel.mode("Voice");
    const voice = page().locator(".voice-panel.voice-in-frame");
    await voice.getByRole("button", { name: "Talk", exact: true }).waitFor();
    expect(await voice.getByRole("button", { name: "Close voice" }).count()).toBe(0);
    await page().keyboard.press("Escape");
    await page().locator('.body[data-mode="Chat"]').waitFor();
    expect(await panel.isOpen()).toBe(true);
  });
});
