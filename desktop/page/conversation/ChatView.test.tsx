import { describe, expect, test } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { LiveStatus } from "../client/live-status";
import type { EventRecord } from "../client/records";
import { respond, type SeenRequest } from "../testing/fakes";
import { sentBody, useViewFakes } from "../testing/view-fakes";
import { ATTACH_ACCEPT, ChatView } from "./ChatView";
import { forgetCachedCardsForTests } from "./directory/ChatDirectory";

const fakes = useViewFakes();

type Message = { id: string; role: string; content: string; metadata: object };

const conversation = (id: string, title = `Chat ${id}`, persona: string | null = "custom") => ({
  id,
  title,
  persona,
  last_message: "",
  updated_at: 0,
});
const message = (id: string, role: string, content: string): Message => ({ id, role, content, metadata: {} });
const card = (key: string, conversationId: string) => ({
  key,
  title: key,
  purpose: "",
  conversation_id: conversationId,
  mode: "chat",
  skills: null,
});

/** A small world: two conversations with messages; every read answers from it. */
function world(messages: Record<string, Message[]> = {}) {
  const { cp } = fakes;
  forgetCachedCardsForTests();
  const state = { conversations: [conversation("c1", "Tutor"), conversation("c2", "Garden")], messages };
  cp.on("GET /api/conversations", () => state.conversations);
  cp.on("GET /api/chats/defaults", [card("agent", "c1"), card("custom", "c2"), card("vscode", "cv")]);
  for (const id of ["c1", "c2", "c9"]) {
    cp.on(`GET /api/conversations/${id}/messages?limit=80`, () => state.messages[id] ?? []);
    cp.on(`GET /api/conversations/${id}`, { attachments: [] });
  }
  cp.on("GET /api/tasks?active=false", []);
  cp.on("GET /api/approvals", []);
  cp.on("GET /api/claude/runs", []);
  return state;
}

async function openCard(key: string): Promise<void> {
  render(<ChatView />);
  fireEvent.click(await screen.findByText(key, { selector: ".dir-title" }));
  await screen.findByRole("combobox", { name: "Conversation" });
}

const composer = (): HTMLTextAreaElement => screen.getByRole("textbox", { name: "Message" }) as HTMLTextAreaElement;
function type(text: string): void {
  fireEvent.input(composer(), { target: { value: text } });
}
/** Updates the live status and waits until the view has drawn it (its reads of that tick went out). */
async function drawnWith(changes: Partial<typeof LiveStatus.snapshot>): Promise<void> {
  const reads = () => fakes.cp.requests.filter((r) => r.path === "/api/conversations").length;
  const before = reads();
  bump(changes);
  await waitFor(() => expect(reads()).toBeGreaterThan(before));
}
const bump = (changes: Partial<typeof LiveStatus.snapshot> = {}) =>
  act(() => LiveStatus.update({ tick: LiveStatus.snapshot.tick + 1, ...changes }));

describe("ChatView", () => {
  test("opens on the directory even though a conversation is selected in the background", async () => {
    world({ c1: [message("m1", "assistant", "hi there")] });
    render(<ChatView />);
    await screen.findByText("Add chat");
    await waitFor(() => expect(fakes.cp.seen("GET /api/conversations/c1/messages?limit=80").length).toBe(1));
    expect(screen.queryByText("hi there")).toBeNull();
  });

  test("a send posts the trimmed text; a report lands below the stored messages, chat adds no card", async () => {
    const state = world({ c1: [message("m1", "user", "earlier")] });
    fakes.cp.on("POST /api/command?conversation_id=c1", (request: SeenRequest) => {
      const { content } = JSON.parse(String(request.body)) as { content: string };
      return content === "report"
        ? { routed: "report", text: "line 1\nline 2", conversation_id: "c1" }
        : { routed: "chat" };
    });
    await openCard("agent");
    type("  hello \n");
    fireEvent.keyDown(composer(), { key: "Enter" });
    expect(composer().value).toBe("");
    await waitFor(() => expect(fakes.cp.seen("POST /api/command?conversation_id=c1")).toHaveLength(1));
    expect(sentBody(fakes.cp, "POST /api/command?conversation_id=c1")).toEqual({
      content: "hello",
      input_mode: "text",
    });
    await waitFor(() => expect(fakes.cp.seen("GET /api/tasks?active=false").length).toBeGreaterThan(0));
    expect(document.querySelector("[data-routed]")).toBeNull();

    type("report");
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    const report = await screen.findByText(/line 1/);
    state.messages["c1"] = [message("m1", "user", "earlier"), message("m2", "assistant", "a later reply")];
    bump();
    const reply = await screen.findByText("a later reply");
    expect(reply.compareDocumentPosition(report) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  test("whitespace alone is never sent: Enter then breaks the line as usual", async () => {
    world();
    await openCard("agent");
    type("   ");
    const enter = fireEvent.keyDown(composer(), { key: "Enter" });
    expect(enter).toBe(true);
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(true);
    expect(fakes.cp.seen("POST /api/command?conversation_id=c1")).toHaveLength(0);
  });

  test("a failed send shows the error and gives the typed text back", async () => {
    world();
    fakes.cp.on("POST /api/command?conversation_id=c1", respond(503, { detail: "the engine is paused" }));
    await openCard("agent");
    type("hello");
    fireEvent.keyDown(composer(), { key: "Enter" });
    await screen.findByText("the engine is paused");
    expect(composer().value).toBe("hello");
  });

  test("two messages written while the first is on its way: neither is lost when it fails", async () => {
    world();
    let fail: (answer: unknown) => void = () => undefined;
    fakes.cp.on("POST /api/command?conversation_id=c1", () => new Promise((resolve) => (fail = resolve)));
    await openCard("agent");
    type("Book the dentist for Tuesday");
    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(fakes.cp.seen("POST /api/command?conversation_id=c1")).toHaveLength(1));
    expect(composer().value).toBe("");
    type("and remind me the day before");
    // Enter follows the disabled Send button: the second message waits in the box, unbroken.
    expect(fireEvent.keyDown(composer(), { key: "Enter" })).toBe(false);
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(true);
    fail(respond(503, { detail: "the engine is restarting" }));
    await screen.findByText("the engine is restarting");
    expect(composer().value).toBe("Book the dentist for Tuesday\nand remind me the day before");
    expect(fakes.cp.seen("POST /api/command?conversation_id=c1")).toHaveLength(1);
  });

  test("a command refused by policy is the agent's answer: the error shows, the text is not handed back", async () => {
    world();
    fakes.cp.on(
      "POST /api/command?conversation_id=c1",
      respond(403, { detail: { detail: "Opening regedit is not allowed.", reasons: ["it changes the system"] } }),
    );
    await openCard("agent");
    type("open regedit");
    fireEvent.keyDown(composer(), { key: "Enter" });
    await screen.findByText("Denied by policy: it changes the system");
    expect(composer().value).toBe("");
  });

  test("with no conversation left, a send goes without a query and follows the answer", async () => {
    const state = world({ c9: [message("m9", "assistant", "fresh reply")] });
    fakes.cp.on("POST /api/command", { routed: "chat", conversation_id: "c9" });
    await openCard("agent");
    state.conversations = [];
    bump();
    await waitFor(() =>
      expect((screen.getByRole("button", { name: "Chat settings" }) as HTMLButtonElement).disabled).toBe(true),
    );
    type("hello");
    fireEvent.keyDown(composer(), { key: "Enter" });
    await screen.findByText("fresh reply");
    expect(sentBody(fakes.cp, "POST /api/command")).toEqual({ content: "hello", input_mode: "text" });
  });

  test("attaching with nothing selected creates a conversation named after the file", async () => {
    const state = world();
    fakes.cp.on("POST /api/conversations", { id: "c9" });
    fakes.cp.on("POST /api/conversations/c9/documents", {
      filename: "notes.txt",
      kind: "text",
      characters: 12345,
      warning: "This document contains instructions aimed at the agent.",
    });
    await openCard("agent");
    state.conversations = [];
    bump();
    await waitFor(() =>
      expect((screen.getByRole("button", { name: "Chat settings" }) as HTMLButtonElement).disabled).toBe(true),
    );
    const picker = document.querySelector('input[type="file"]') as HTMLInputElement;
    expect(picker.accept).toBe(ATTACH_ACCEPT);
    Object.defineProperty(picker, "files", {
      value: [new File(["hello world"], "notes.txt", { type: "text/plain" })],
      configurable: true,
    });
    fireEvent.change(picker);
    await screen.findByText("Attached notes.txt (text, 12,345 characters of text).");
    expect(sentBody(fakes.cp, "POST /api/conversations")).toEqual({ title: "notes.txt" });
    expect(sentBody(fakes.cp, "POST /api/conversations/c9/documents")).toEqual({
      filename: "notes.txt",
      content_b64: btoa("hello world"),
    });
    expect(screen.getByText("This document contains instructions aimed at the agent.").className).toBe("err");
  });

  test("speaking replies: the newest reply once, never again on a re-read; off sends stop", async () => {
    const state = world({ c1: [message("m1", "user", "hi"), message("m2", "assistant", "hello back")] });
    fakes.cp.on("POST /api/voice/speak", { ok: true });
    fakes.cp.on("POST /api/voice/stop", { ok: true });
    await openCard("agent");
    await screen.findByText("hello back");
    const toggle = screen.getByRole("button", { name: "Speak replies aloud" });
    fireEvent.click(toggle);
    await waitFor(() => expect(fakes.cp.seen("POST /api/voice/speak")).toHaveLength(1));
    expect(sentBody(fakes.cp, "POST /api/voice/speak")).toEqual({ text: "hello back" });
    expect(toggle.title).toBe("Speaking replies — click to stop");
    bump();
    state.messages["c1"] = [...(state.messages["c1"] ?? []), message("m3", "assistant", "and more")];
    bump();
    await waitFor(() => expect(fakes.cp.seen("POST /api/voice/speak")).toHaveLength(2));
    expect(sentBody(fakes.cp, "POST /api/voice/speak", 1)).toEqual({ text: "and more" });
    fireEvent.click(toggle);
    await waitFor(() => expect(fakes.cp.seen("POST /api/voice/stop")).toHaveLength(1));
    fireEvent.click(toggle);
    const reads = fakes.cp.seen("GET /api/conversations/c1/messages?limit=80").length;
    bump();
    await waitFor(() => expect(fakes.cp.seen("GET /api/conversations/c1/messages?limit=80").length).toBe(reads + 1));
    expect(fakes.cp.seen("POST /api/voice/speak")).toHaveLength(2);
  });

  test("the drop-down keeps the notes; New clears them", async () => {
    world();
    fakes.cp.on("POST /api/chat/fetch", { conversation_id: "c1", visible_count: 4, platform: "whatsapp" });
    fakes.cp.on("POST /api/conversations", { id: "c9" });
    await openCard("agent");
    fireEvent.click(screen.getByRole("button", { name: "Fetch chat" }));
    const note = "Imported 4 visible messages from whatsapp as context.";
    await screen.findByText(note);
    fireEvent.change(screen.getByRole("combobox", { name: "Conversation" }), { target: { value: "c2" } });
    await waitFor(() => expect(fakes.cp.seen("GET /api/conversations/c2/messages?limit=80").length).toBe(1));
    expect(screen.getByText(note)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    await waitFor(() => expect(screen.queryByText(note)).toBeNull());
    expect(sentBody(fakes.cp, "POST /api/conversations")).toEqual({ title: "New conversation" });
  });

  test("the context list: chips, the flagged mark, and removing an item", async () => {
    world();
    fakes.cp.on("GET /api/conversations/c1", {
      attachments: [
        { id: "a1", kind: "web_chat_export", title: "WhatsApp" },
        { id: "a/2", kind: "document", metadata: { filename: "x.txt", threat_scan: { suspicious: true } } },
      ],
    });
    fakes.cp.on("DELETE /api/conversations/c1/attachments/a%2F2", { ok: true });
    await openCard("agent");
    fireEvent.click(await screen.findByRole("button", { name: "Context 2" }));
    const list = screen.getByRole("list", { name: "Context" });
    expect(within(list).getByText("web chat_export")).toBeTruthy();
    const flagged = within(list).getByText("flagged");
    expect(flagged.title).toBe("This content tried to give ZUL instructions. It was stored as data.");
    fireEvent.click(within(flagged.closest(".ctxrow") as HTMLElement).getByRole("button", { name: "remove" }));
    await waitFor(() => expect(within(list).queryByText("x.txt")).toBeNull());
    expect(screen.getByRole("button", { name: "Context 1" })).toBeTruthy();
  });

  test("captures: the stream's announcements show once each; a read shows its own capture once", async () => {
    world();
    fakes.cp.on("POST /api/conversations", { id: "c9" });
    fakes.cp.on("POST /api/screen?describe=true&match=vs%20code", {
      path: "C:\\caps\\own.png",
      window: null,
      freshness: "just now",
      window_not_found: true,
    });
    const record = (seq: number, payload: Record<string, unknown>): EventRecord => ({
      seq,
      type: "screenshot.available",
      ts: 0,
      payload,
    });
    await openCard("agent");
    act(() => LiveStatus.update({ log: [record(1, { path: "/caps/a.png", freshness: "1m ago" }), record(2, {})] }));
    await waitFor(() => expect(document.querySelectorAll(".chat-shot-card")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Read VS Code" }));
    await screen.findByText("That window wasn’t open — this is the whole screen.");
    // The stream's announcement of the view's own capture adds no second card.
    await drawnWith({ log: [...LiveStatus.snapshot.log, record(3, { path: "C:\\caps\\own.png" })] });
    expect(document.querySelectorAll(".chat-shot-card")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    await waitFor(() => expect(document.querySelectorAll(".chat-shot-card")).toHaveLength(0));
    await drawnWith({ log: [...LiveStatus.snapshot.log] });
    expect(document.querySelectorAll(".chat-shot-card")).toHaveLength(0);
  });

  test("a typed screenshot shows its capture once, whether the stream announces it before or after", async () => {
    world();
    let answer: (result: unknown) => void = () => undefined;
    fakes.cp.on("POST /api/command?conversation_id=c1", () => new Promise((resolve) => (answer = resolve)));
    await openCard("agent");
    type("screenshot");
    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(fakes.cp.seen("POST /api/command?conversation_id=c1")).toHaveLength(1));
    const announced = (seq: number, path: string): EventRecord => ({
      seq,
      type: "screenshot.available",
      ts: 0,
      payload: { path, freshness: "just now" },
    });
    await drawnWith({ log: [announced(7, "/caps/typed.png")] });
    answer({ routed: "screen", conversation_id: "c1", path: "/caps/typed.png", description: "A desktop" });
    await waitFor(() => expect(fakes.cp.seen("GET /api/tasks?active=false").length).toBeGreaterThan(0));
    await drawnWith({ log: [...LiveStatus.snapshot.log, announced(8, "/caps/typed.png")] });
    expect(document.querySelectorAll(".chat-shot-card, [data-routed]")).toHaveLength(1);
  });

  test("a conversation list that cannot be read says why and keeps the last one; the next action clears the line", async () => {
    world({ c1: [message("m1", "assistant", "hi there")] });
    fakes.cp.on("POST /api/screen?describe=true", { path: "/caps/s.png", freshness: "just now" });
    await openCard("agent");
    const options = () =>
      [...(screen.getByRole("combobox", { name: "Conversation" }) as HTMLSelectElement).options].map((o) => o.text);
    await waitFor(() => expect(options()).toEqual(["Tutor", "Garden"]));

    fakes.cp.on("GET /api/conversations", respond(503, { detail: "the agent is restarting" }));
    bump();
    expect((await screen.findByText("the agent is restarting")).className).toBe("err");
    expect(options()).toEqual(["Tutor", "Garden"]);
    expect(screen.getByText("hi there")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Read screen" }));
    await waitFor(() => expect(screen.queryByText("the agent is restarting")).toBeNull());
    await waitFor(() => expect(document.querySelectorAll(".chat-shot-card")).toHaveLength(1));
  });

  test("messages that arrive for a conversation no longer selected are dropped", async () => {
    world({ c2: [message("g1", "assistant", "garden reply")] });
    let answerSlowly: (messages: Message[]) => void = () => undefined;
    fakes.cp.on(
      "GET /api/conversations/c1/messages?limit=80",
      () => new Promise<Message[]>((resolve) => (answerSlowly = resolve)),
    );
    await openCard("agent");
    fireEvent.change(screen.getByRole("combobox", { name: "Conversation" }), { target: { value: "c2" } });
    await screen.findByText("garden reply");
    answerSlowly([message("t1", "assistant", "tutor reply")]);
    await waitFor(() => expect(fakes.cp.seen("GET /api/conversations/c2/messages?limit=80").length).toBeGreaterThan(0));
    expect(screen.queryByText("tutor reply")).toBeNull();
  });

  test("hostile text stays text: markup is shown as typed and a huge message is cut with Show all", async () => {
    const huge = "word ".repeat(10_000);
    world({
      c1: [message("m1", "assistant", "<img src=x onerror=alert(1)><b>bold?</b>"), message("m2", "assistant", huge)],
    });
    await openCard("agent");
    expect((await screen.findByText("<img src=x onerror=alert(1)><b>bold?</b>")).querySelector("img, b")).toBeNull();
    const bubble = document.querySelector('[data-message="m2"]') as HTMLElement;
    expect(bubble.textContent?.length).toBeLessThan(huge.length);
    fireEvent.click(within(bubble).getByRole("button", { name: "Show all" }));
    // Longer than a reply whose markdown is drawn: shown as written, every word.
    expect(bubble.querySelector(".chat-chunked")?.textContent).toBe(huge);
  });

  test("records of the wrong shape are left out or given their defaults; the chat keeps working", async () => {
    const state = world();
    state.conversations = [42, { title: "no id" }, ...state.conversations] as never;
    state.messages["c1"] = [
      { id: "m1", role: "assistant", content: { html: "<b>x</b>" } },
      "not a message",
      { id: "m2", role: "assistant", content: "still here", metadata: { tool_calls: "many" } },
    ] as never;
    fakes.cp.on("GET /api/chats/defaults", [
      7,
      { key: "agent", title: ["ZUL"], conversation_id: "c1" },
      card("custom", "c2"),
    ]);
    render(<ChatView />);
    fireEvent.click(await screen.findByText("custom", { selector: ".dir-title" }));
    fireEvent.change(await screen.findByRole("combobox", { name: "Conversation" }), { target: { value: "c1" } });
    await screen.findByText("still here");
    expect(document.querySelectorAll(".chat-body .bubble")).toHaveLength(2);
    expect(screen.queryByText(/tool call/)).toBeNull();
  });

  test("the VS Code card opens its screen and back returns to the directory", async () => {
    world();
    fakes.cp.on("GET /api/vscode/chat?limit=60", { available: false, reason: "VS Code is not open.", messages: [] });
    render(<ChatView />);
    fireEvent.click(await screen.findByText("vscode", { selector: ".dir-title" }));
    await screen.findByText("VS Code is not open. Open Claude Code or Codex in VS Code and it shows here.");
    fireEvent.click(screen.getByRole("button", { name: "Chats" }));
    await screen.findByText("Add chat");
  });
});
