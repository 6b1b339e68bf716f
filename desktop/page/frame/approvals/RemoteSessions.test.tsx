import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import { Device, type RemoteSession } from "../../client/records";
import { checked } from "../../testing/records";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { RemoteSessions, REMOTE_CHAT_POLL_MS } from "./RemoteSessions";
import { OFFLINE_DECISION_TEXT } from "./approval-rules";

const session = (id: string, changes: Partial<RemoteSession> = {}): RemoteSession => ({
  id,
  state: "pending",
  viewer_name: "Pixel 8",
  requested_mode: "control",
  mode: "control",
  idle_left: 600,
  ...changes,
});
const self: Device = checked(Device, {
  id: "pc-1",
  name: "Desk",
  self: true,
  online: true,
  device_type: "windows",
  last_seen: 0,
  admin: true,
});

const fakes = useViewFakes();
beforeEach(() => LiveStatus.update({ online: true }));
afterEach(() => vi.useRealTimers());

/** Waits until every request card has stood long enough to take a press. */
const seen = (): Promise<void> => waitFor(() => expect(document.querySelector(".appr-unseen")).toBeNull());

describe("remote-control requests", () => {
  test("nothing at all without sessions", () => {
    const { container } = render(<RemoteSessions sessions={[]} poll={() => undefined} />);
    expect(container.innerHTML).toBe("");
  });

  test("a control request offers all three answers; each is sent and followed by a poll", async () => {
    const poll = vi.fn();
    fakes.cp.on("POST /api/remote/r1/decide", null);
    render(<RemoteSessions sessions={[session("r1")]} poll={poll} />);
    expect(document.querySelector("[data-remote] b")?.textContent).toBe("Pixel 8 wants to control this PC");
    expect(screen.getByText(/^Control means their taps/)).toBeTruthy();
    expect(screen.getByText("Allow control").className).toContain("primary");
    expect(screen.getByText("Allow watching only").className).not.toContain("primary");

    await seen();
    fireEvent.click(screen.getByText("Allow control"));
    await waitFor(() => expect(poll).toHaveBeenCalledTimes(1));
    expect(sentBody(fakes.cp, "POST /api/remote/r1/decide")).toEqual({ allow: true, mode: "control" });
    fireEvent.click(screen.getByText("Decline"));
    await waitFor(() => expect(poll).toHaveBeenCalledTimes(2));
    expect(sentBody(fakes.cp, "POST /api/remote/r1/decide", 1)).toEqual({ allow: false });
  });

  test("a view request has no control button and watching is the primary answer", () => {
    render(<RemoteSessions sessions={[session("r1", { requested_mode: "view" })]} poll={() => undefined} />);
    expect(document.querySelector("[data-remote] b")?.textContent).toBe("Pixel 8 wants to watch this PC");
    expect(screen.queryByText("Allow control")).toBeNull();
    expect(screen.getByText("Allow watching only").className).toContain("primary");
  });

  test("a failed answer shows its text and still polls", async () => {
    const poll = vi.fn();
    fakes.cp.on("POST /api/remote/r1/decide", respond(409, { detail: "request expired" }));
    render(<RemoteSessions sessions={[session("r1", { requested_mode: "view" })]} poll={poll} />);
    await seen();
    fireEvent.click(screen.getByText("Allow watching only"));
    await screen.findByText("request expired");
    expect(poll).toHaveBeenCalledTimes(1);
  });
});

describe("a request the user has not seen yet", () => {
  test("a request that has just come, or slid into the place of a decided one, takes no press", async () => {
    fakes.cp.on("POST /api/remote/r1/decide", null);
    fakes.cp.on("POST /api/remote/r2/decide", null);
    const poll = vi.fn();
    const { rerender } = render(
      <RemoteSessions sessions={[session("r1"), session("r2", { viewer_name: "Tablet" })]} poll={poll} />,
    );
    fireEvent.click(screen.getAllByText("Decline")[0] as HTMLElement);
    expect(screen.getAllByText("Decline")[0]?.getAttribute("aria-disabled")).toBe("true");
    await seen();
    fireEvent.click(screen.getAllByText("Decline")[0] as HTMLElement);
    await waitFor(() => expect(poll).toHaveBeenCalledTimes(1));
    // The next request moves up into the decided one's place, under the pointer.
    const next = document.querySelector("[data-remote='r2']") as HTMLElement;
    Object.defineProperty(next, "offsetTop", { configurable: true, get: () => -140 });
    rerender(<RemoteSessions sessions={[session("r2", { viewer_name: "Tablet" })]} poll={poll} />);
    fireEvent.click(screen.getByText("Allow control"));
    await seen();
    expect(fakes.cp.seen("POST /api/remote/r2/decide")).toHaveLength(0);
    fireEvent.click(screen.getByText("Allow control"));
    await waitFor(() => expect(fakes.cp.seen("POST /api/remote/r2/decide")).toHaveLength(1));
    expect(fakes.cp.seen("POST /api/remote/r1/decide")).toHaveLength(1);
  });

  test("while the control plane is down every answer rests and the block says why", async () => {
    LiveStatus.update({ online: false });
    render(<RemoteSessions sessions={[session("r1"), session("s1", { state: "active" })]} poll={() => undefined} />);
    await seen();
    for (const name of ["Allow control", "Allow watching only", "Decline", "Stop sharing"]) {
      expect((screen.getByText(name) as HTMLButtonElement).disabled).toBe(true);
    }
    expect(screen.getByText(OFFLINE_DECISION_TEXT)).toBeTruthy();
    act(() => LiveStatus.update({ online: true }));
    expect((screen.getByText("Decline") as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText(OFFLINE_DECISION_TEXT)).toBeNull();
  });
});

describe("live sessions", () => {
  test.each([
    [95, "1:35", true],
    [600, "10:00", false],
  ])("idle %i s reads %s (warning %s)", (idle, text, warn) => {
    render(<RemoteSessions sessions={[session("s1", { state: "active", idle_left: idle })]} poll={() => undefined} />);
    expect(screen.getByText("Controlled")).toBeTruthy();
    expect(screen.getByText(text).classList.contains("appr-warn-text")).toBe(warn);
  });

  test("Stop sharing ends the session", async () => {
    const poll = vi.fn();
    fakes.cp.on("POST /api/remote/s1/end", null);
    render(<RemoteSessions sessions={[session("s1", { state: "active", mode: "view" })]} poll={poll} />);
    expect(screen.getByText("Watched")).toBeTruthy();
    fireEvent.click(screen.getByText("Stop sharing"));
    await waitFor(() => expect(poll).toHaveBeenCalled());
    expect(fakes.cp.seen("POST /api/remote/s1/end")).toHaveLength(1);
  });

  test("the chat polls every 2.5 s while open, sends trimmed text, and stops when closed", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    LiveStatus.update({ devices: [self] });
    let answer = [{ id: "m1", body: "hi from the phone", from_device_id: "phone-1" }];
    fakes.cp.on("GET /api/remote/s1/chat", () => answer);
    fakes.cp.on("POST /api/remote/s1/chat", null);
    render(<RemoteSessions sessions={[session("s1", { state: "active" })]} poll={() => undefined} />);
    expect(fakes.cp.seen("GET /api/remote/s1/chat")).toHaveLength(0);

    fireEvent.click(screen.getByText("Chat"));
    expect((await screen.findByText("hi from the phone")).closest(".bubble")?.className).toBe("bubble bubble-ai");
    answer = [...answer, { id: "m2", body: "hello", from_device_id: "pc-1" }];
    vi.advanceTimersByTime(REMOTE_CHAT_POLL_MS);
    expect((await screen.findByText("hello")).closest(".bubble")?.className).toBe("bubble bubble-me");
    expect(fakes.cp.seen("GET /api/remote/s1/chat")).toHaveLength(2);

    const input = screen.getByPlaceholderText("Message Pixel 8…") as HTMLInputElement;
    const send = screen.getByText("Send") as HTMLButtonElement;
    fireEvent.input(input, { target: { value: "   " } });
    expect(send.disabled).toBe(true);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(fakes.cp.seen("POST /api/remote/s1/chat")).toHaveLength(0);
    fireEvent.input(input, { target: { value: "  on my way  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(input.value).toBe("");
    await expect.poll(() => fakes.cp.seen("POST /api/remote/s1/chat").length).toBe(1);
    expect(sentBody(fakes.cp, "POST /api/remote/s1/chat")).toEqual({ body: "on my way" });

    fireEvent.click(screen.getByText("Chat"));
    vi.advanceTimersByTime(REMOTE_CHAT_POLL_MS * 3);
    expect(fakes.cp.seen("GET /api/remote/s1/chat")).toHaveLength(2);
    expect(screen.queryByPlaceholderText("Message Pixel 8…")).toBeNull();
  });

  test("a name or message with hidden characters cannot disguise itself", async () => {
    const sly = "Pixel\u202E8 lexiP";
    fakes.cp.on("GET /api/remote/s1/chat", [{ id: "m1", body: "ok\u2066 click\u2069", from_device_id: "x" }]);
    render(
      <RemoteSessions
        sessions={[session("r1", { viewer_name: sly }), session("s1", { state: "active", viewer_name: sly })]}
        poll={() => undefined}
      />,
    );
    expect(document.querySelector("[data-remote='r1'] b")?.textContent).toBe(
      "Pixel⟨U+202E⟩8 lexiP wants to control this PC",
    );
    fireEvent.click(screen.getByText("Chat"));
    await screen.findByText("⟨U+2066⟩");
    expect(document.querySelector(".bubble")?.textContent).toBe("ok⟨U+2066⟩ click⟨U+2069⟩");
    expect(screen.getByPlaceholderText("Message Pixel⟨U+202E⟩8 lexiP…")).toBeTruthy();
    expect(document.querySelector(".appr-remote-host")?.textContent).not.toMatch(/[\u202E\u2066\u2069]/);
  });

  test("the running answer shows its … caption and every other button waits", async () => {
    let release = (): void => undefined;
    fakes.cp.on("POST /api/remote/r1/decide", () => new Promise((resolve) => (release = () => resolve(null))));
    render(<RemoteSessions sessions={[session("r1"), session("s1", { state: "active" })]} poll={() => undefined} />);
    await seen();
    fireEvent.click(screen.getByText("Decline"));
    const running = await screen.findByText("Declining…");
    const buttons = [...document.querySelectorAll<HTMLButtonElement>(".appr-remote-host button")];
    expect(buttons.filter((b) => !b.disabled).map((b) => b.textContent)).toEqual(["Chat"]);
    expect(running.getAttribute("aria-busy")).toBe("true");
    await expect.poll(() => fakes.cp.seen("POST /api/remote/r1/decide").length).toBe(1);
    release();
    await screen.findByText("Decline");
    expect(screen.getByText("Stop sharing").hasAttribute("disabled")).toBe(false);
  });

  test("an empty chat says so, and a failed read keeps the messages", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    fakes.cp.on("GET /api/remote/s1/chat", []);
    render(<RemoteSessions sessions={[session("s1", { state: "active" })]} poll={() => undefined} />);
    fireEvent.click(screen.getByText("Chat"));
    await screen.findByText("No messages yet.");
    fakes.cp.on("GET /api/remote/s1/chat", [{ id: "m1", body: "one", from_device_id: "x" }]);
    vi.advanceTimersByTime(REMOTE_CHAT_POLL_MS);
    await screen.findByText("one");
    fakes.cp.setDown(true);
    vi.advanceTimersByTime(REMOTE_CHAT_POLL_MS);
    // The DOM does not change on a failed read, so poll the request log rather than the page.
    await expect.poll(() => fakes.cp.seen("GET /api/remote/s1/chat").length).toBe(3);
    expect(screen.getByText("one")).toBeTruthy();
  });
});
