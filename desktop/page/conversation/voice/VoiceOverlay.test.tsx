import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import { PanelShown } from "../../client/panel-shown";
import { installFakeMedia, RECORDED_TYPE, type FakeMedia } from "../../testing/media";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { MicHelpCard } from "./MicHelpCard";
import { VOICE_INTRO, VoiceOverlay } from "./VoiceOverlay";

const fakes = useViewFakes();
let media: FakeMedia;
beforeEach(() => {
  media = installFakeMedia();
  fakes.cp.on("POST /api/voice/stop", { ok: true });
  fakes.cp.on("POST /api/voice/speak", { ok: true });
  fakes.cp.on("GET /api/system/mic", { privacy: { apps: "Allow", desktop_apps: "Allow" }, remote_session: false });
});
afterEach(() => media.restore());

const TRANSCRIBE = "POST /api/voice/transcribe?route=true";

/** Presses Talk, waits for the recording, presses Stop: one recording is handed over. */
async function speak(): Promise<void> {
  fireEvent.click(screen.getByRole("button", { name: "Talk" }));
  fireEvent.click(await screen.findByRole("button", { name: "Stop" }));
}

describe("the voice overlay", () => {
  test("a spoken command: uploaded as recorded, heard, routed and confirmed aloud", async () => {
    fakes.cp.on(TRANSCRIBE, {
      transcript: { text: "open billing", device: "ALEX-DESKTOP", seconds: 1.2 },
      result: { routed: "open_workspace", workspace: "billing", conversation_id: "conv-agent" },
    });
    render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    expect(screen.getByText(VOICE_INTRO)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Talk" }));
    await screen.findByText("Listening…");
    expect(document.querySelector(".voice-orb.voice-orb-live")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));

    await screen.findByText("“open billing”");
    expect(screen.getByText("ALEX-DESKTOP · 1.2s")).toBeTruthy();
    expect(document.querySelector('[data-routed="open_workspace"]')).toBeTruthy();
    await waitFor(() => expect(sentBody(fakes.cp, "POST /api/voice/speak")).toEqual({ text: "Opening billing." }));
    const upload = fakes.cp.seen(TRANSCRIBE)[0];
    expect(upload?.headers["content-type"]).toBe(RECORDED_TYPE);
    expect((upload?.body as Blob).type).toBe(RECORDED_TYPE);
    // The stop-speaking call came first, and the colour shows listening only until the hand-over ended.
    expect(fakes.cp.requests.map((r) => r.path).indexOf("/api/voice/stop")).toBe(0);
    await waitFor(() => expect(screen.getByRole("button", { name: "Talk" })).toBeTruthy());
    expect(LiveStatus.snapshot.listening).toBe(false);
    expect(media.open()).toEqual([]);
  });

  test("every press is answered at once: starting before the microphone is live, transcribing until the answer", async () => {
    const live = media.hold();
    let answer = (_: unknown): void => undefined;
    fakes.cp.on(TRANSCRIBE, () => new Promise((resolve) => (answer = resolve)));
    render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Talk" }));
    // Before the stop-speaking call has even been answered.
    expect(screen.getByText("Starting…")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Cancel" }).className).toBe("talkbtn talkbtn-wait");
    live();
    fireEvent.click(await screen.findByRole("button", { name: "Stop" }));
    await screen.findByText("Transcribing…", { selector: ".chip" });
    const waiting = screen.getByRole("button", { name: "Transcribing…" });
    expect(waiting.getAttribute("aria-disabled")).toBe("true");
    expect(document.querySelector(".voice-orb.voice-orb-live")).toBeNull();
    // A press meanwhile starts nothing.
    fireEvent.click(waiting);
    await waitFor(() => expect(fakes.cp.seen(TRANSCRIBE)).toHaveLength(1));
    answer({ transcript: { text: "hello", device: "PC", seconds: 1 }, result: { routed: "chat" } });
    await screen.findByText("“hello”");
    await screen.findByRole("button", { name: "Talk" });
    expect(screen.queryByText("Transcribing…")).toBeNull();
    expect(media.streams).toHaveLength(1);
  });

  test("a press while starting cancels the start and says so at once", async () => {
    const live = media.hold();
    render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Talk" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    live();
    await screen.findByRole("button", { name: "Talk" });
    expect(screen.queryByText("Starting…")).toBeNull();
    await waitFor(() => expect(media.open()).toEqual([]));
    expect(fakes.cp.seen(TRANSCRIBE)).toEqual([]);
  });

  test("nothing heard: the empty quotes and the message, and nothing spoken", async () => {
    fakes.cp.on(TRANSCRIBE, { transcript: { text: "  ", device: "ALEX-DESKTOP", seconds: 0.4 } });
    render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    await speak();
    await screen.findByText("Didn’t catch that — nothing was sent.");
    expect(document.querySelector(".voice-heard-text")?.textContent).toBe("“  ”");
    expect(fakes.cp.seen("POST /api/voice/speak")).toEqual([]);
  });

  test("a failed upload shows its error, and the next hand-over replaces it", async () => {
    fakes.cp.on(TRANSCRIBE, { status: 415, body: { detail: "not a recording" } });
    render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    await speak();
    expect((await screen.findByText("not a recording")).className).toBe("err");
    fakes.cp.on(TRANSCRIBE, { transcript: { text: "hello", device: "PC", seconds: 1 }, result: { routed: "chat" } });
    await speak();
    await screen.findByText("“hello”");
    expect(screen.queryByText("not a recording")).toBeNull();
    await waitFor(() => expect(sentBody(fakes.cp, "POST /api/voice/speak")).toEqual({ text: "Sent to ZUL." }));
  });

  test("a refused microphone shows the blocked help, the status read once", async () => {
    media.failWith("NotAllowedError");
    render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Talk" }));
    await waitFor(() => expect(document.querySelector('.voice-fix-card[data-form="blocked"]')).toBeTruthy());
    await waitFor(() => expect(fakes.cp.seen("GET /api/system/mic")).toHaveLength(1));
    expect(screen.queryByText("MIC_DENIED")).toBeNull();
  });

  test("Stop speaking asks the agent to stop, and its failure shows nothing", async () => {
    fakes.cp.on("POST /api/voice/stop", { status: 500, body: { detail: "speaker gone" } });
    render(<VoiceOverlay inFrame onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Stop speaking" }));
    await waitFor(() => expect(fakes.cp.seen("POST /api/voice/stop")).toHaveLength(1));
    expect(screen.queryByText("speaker gone")).toBeNull();
  });

  test.each([
    ["over the panel", false, 1],
    ["in the workspace", true, 0],
  ])("%s: close buttons and Escape", (_, inFrame, closeButtons) => {
    const onClose = vi.fn();
    const frameKeys = vi.fn();
    window.addEventListener("keydown", frameKeys);
    render(<VoiceOverlay inFrame={inFrame} onClose={onClose} />);
    expect(screen.queryAllByRole("button", { name: "Close voice" })).toHaveLength(closeButtons);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    // The frame, which would collapse the panel, never sees the key.
    expect(frameKeys).not.toHaveBeenCalled();
    window.removeEventListener("keydown", frameKeys);
  });

  test("over the panel it keeps the keyboard inside and gives it back to the talk button", () => {
    const talk = document.createElement("button");
    document.body.append(talk);
    talk.focus();
    const view = render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    const dialog = screen.getByRole("dialog", { name: "Voice" });
    expect(dialog.contains(document.activeElement)).toBe(true);
    view.unmount();
    expect(document.activeElement).toBe(talk);
    talk.remove();
  });

  test("closing while recording releases the microphone and the listening colour", async () => {
    const view = render(<VoiceOverlay inFrame={false} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Talk" }));
    await screen.findByText("Listening…");
    view.unmount();
    await waitFor(() => expect(media.open()).toEqual([]));
    await waitFor(() => expect(LiveStatus.snapshot.listening).toBe(false));
    expect(fakes.cp.seen(TRANSCRIBE)).toEqual([]);
  });

  test("hiding the panel while recording drops the recording and releases the microphone", async () => {
    const overlay = (shown: boolean) => (
      <PanelShown.Provider value={shown}>
        <VoiceOverlay inFrame={false} onClose={() => undefined} />
      </PanelShown.Provider>
    );
    const view = render(overlay(true));
    fireEvent.click(screen.getByRole("button", { name: "Talk" }));
    await screen.findByText("Listening…");
    view.rerender(overlay(false));
    await waitFor(() => expect(media.open()).toEqual([]));
    await waitFor(() => expect(LiveStatus.snapshot.listening).toBe(false));
    expect(fakes.cp.seen(TRANSCRIBE)).toEqual([]);
    // Shown again, the next press records anew.
    view.rerender(overlay(true));
    fireEvent.click(screen.getByRole("button", { name: "Talk" }));
    await screen.findByText("Listening…");
    expect(media.streams).toHaveLength(2);
  });
});

describe("the microphone help card", () => {
  test("the status arriving later changes the form; the settings button shows where it went", async () => {
    let answer = (_: unknown): void => undefined;
    fakes.cp.on("GET /api/system/mic", () => new Promise((resolve) => (answer = resolve)));
    fakes.shell.answer("open_settings", { value: "gnome-control-center microphone" });
    render(<MicHelpCard code="MIC_MISSING" />);
    expect(document.querySelector(".voice-fix-card")?.getAttribute("data-form")).toBe("missing");
    await waitFor(() => expect(fakes.cp.seen("GET /api/system/mic")).toHaveLength(1));
    answer({ privacy: { apps: "Allow", desktop_apps: "Deny" }, remote_session: false });
    await waitFor(() => expect(document.querySelector(".voice-fix-card")?.getAttribute("data-form")).toBe("blocked"));
    fireEvent.click(screen.getByRole("button", { name: "Open the microphone settings" }));
    await screen.findByText("gnome-control-center microphone");
    expect(fakes.shell.callsOf("open_settings")).toEqual([{ page: "microphone" }]);
  });

  test("the remote form lists the steps and has no button", async () => {
    fakes.cp.on("GET /api/system/mic", { privacy: { apps: "Allow", desktop_apps: "Allow" }, remote_session: true });
    render(<MicHelpCard code="MIC_MISSING" />);
    await waitFor(() => expect(document.querySelectorAll("ol.steps li")).toHaveLength(4));
    expect(screen.queryByRole("button")).toBeNull();
  });

  test("a status that cannot be read leaves the missing form; a settings app that fails says why", async () => {
    fakes.cp.on("GET /api/system/mic", { status: 500, body: { detail: "broken" } });
    fakes.shell.answer("open_settings", { error: "no settings app for sound on this desktop" });
    render(<MicHelpCard code="MIC_MISSING" />);
    await waitFor(() => expect(fakes.cp.seen("GET /api/system/mic")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Open the sound settings › Input" }));
    await screen.findByText("Could not open Settings: no settings app for sound on this desktop");
    expect(document.querySelector(".voice-fix-card")?.getAttribute("data-form")).toBe("missing");
  });
});
