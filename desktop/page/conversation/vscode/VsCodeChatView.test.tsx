import { afterEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { VsCodeChatState } from "../../client/records";
import { checked } from "../../testing/records";
import { scrollMark } from "./vscode-texts";
import { VSCODE_POLL_MS, VsCodeChatView } from "./VsCodeChatView";

const fakes = useViewFakes();
afterEach(() => vi.useRealTimers());

const session = (key: string, agent: string, title: string) => ({
  key,
  agent,
  title,
  project: "billing",
  updated: Math.floor(Date.now() / 1000) - 60,
});
const state = (changes: Record<string, unknown> = {}) => ({
  available: true,
  agent: "claude",
  agent_name: "Claude",
  title: "Exporter refactor",
  project: "billing",
  busy: false,
  sessions: [],
  messages: [],
  ...changes,
});
const composer = () => screen.getByRole("textbox", { name: "Message Claude in VS Code" }) as HTMLTextAreaElement;

describe("VsCodeChatView", () => {
  test("mirrors the chat: markdown replies, steps on demand, the working line", async () => {
    fakes.cp.on(
      "GET /api/vscode/chat?limit=60",
      state({
        busy: true,
        messages: [
          { id: "u", role: "user", text: "**not bold** for the user", steps: 0, tools: [] },
          { id: "a", role: "assistant", text: "Done with **care**", steps: 1, tools: ["Read src/a.ts"] },
          { id: "b", role: "assistant", text: "Nothing used", steps: 0, tools: [] },
        ],
      }),
    );
    render(<VsCodeChatView onBack={vi.fn()} />);
    expect((await screen.findByText("care")).tagName).toBe("B");
    expect(screen.getByText("**not bold** for the user")).toBeTruthy();
    expect(screen.getByText("Claude · billing · working…")).toBeTruthy();
    expect(screen.getByText("Claude is working in VS Code…")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: /step/ })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "1 step" }));
    expect(screen.getByText("Read src/a.ts")).toBeTruthy();
    expect(screen.queryByRole("tablist")).toBeNull();
  });

  test("sessions: picking one empties the view, reads carry its encoded key, late answers are dropped", async () => {
    const sessions = [session("s 1", "claude", "Refactor"), session("s/2", "codex", "Site")];
    let finishNewest: (answer: unknown) => void = () => undefined;
    fakes.cp.on("GET /api/vscode/chat?limit=60", () =>
      state({ sessions, messages: [{ id: "n", role: "user", text: "newest chat", steps: 0, tools: [] }] }),
    );
    render(<VsCodeChatView onBack={vi.fn()} />);
    await screen.findByText("newest chat");
    const tabs = screen.getByRole("tablist", { name: "VS Code chats" });
    expect(tabs.textContent).toContain("follows the latest");
    expect(screen.getByTitle("Codex · Site")).toBeTruthy();
    expect(screen.getByTitle("Claude Code · Refactor").getAttribute("aria-selected")).toBe("false");

    fakes.cp.on("GET /api/vscode/chat?limit=60", () => new Promise((resolve) => (finishNewest = resolve)));
    fakes.cp.on("GET /api/vscode/chat?limit=60&session=s%2F2", () => new Promise(() => undefined));
    fireEvent.click(screen.getByTitle("Codex · Site"));
    expect(screen.queryByText("newest chat")).toBeNull();
    await waitFor(() => expect(fakes.cp.seen("GET /api/vscode/chat?limit=60&session=s%2F2")).toHaveLength(1));
    finishNewest(state({ sessions, messages: [{ id: "x", role: "user", text: "stale answer", steps: 0, tools: [] }] }));
    await act(() => Promise.resolve());
    expect(screen.queryByText("stale answer")).toBeNull();
  });

  test("a message goes to the chat on screen: the chosen session's key, none while following the newest", async () => {
    const sessions = [session("s 1", "claude", "Refactor"), session("s/2", "claude", "Older chat")];
    fakes.cp.on("GET /api/vscode/chat?limit=60", state({ sessions }));
    fakes.cp.on("GET /api/vscode/chat?limit=60&session=s%2F2", state({ sessions, title: "Older chat" }));
    fakes.cp.on("POST /api/vscode/send", { sent: true, queued: false });
    render(<VsCodeChatView onBack={vi.fn()} />);
    await screen.findByText("Exporter refactor");
    fireEvent.input(composer(), { target: { value: "to the newest" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    await screen.findByText("Sent to VS Code.");
    expect(sentBody(fakes.cp, "POST /api/vscode/send")).toEqual({ text: "to the newest", agent: "claude" });

    fireEvent.click(screen.getByTitle("Claude Code · Older chat"));
    await waitFor(() => expect(document.querySelector(".vs-head b")?.textContent).toBe("Older chat"));
    fireEvent.input(composer(), { target: { value: "to the older one" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(fakes.cp.seen("POST /api/vscode/send")).toHaveLength(2));
    expect(sentBody(fakes.cp, "POST /api/vscode/send", 1)).toEqual({
      text: "to the older one",
      agent: "claude",
      session: "s/2",
    });
  });

  test("what is typed while a send is on its way stays; a refused send comes back before it", async () => {
    fakes.cp.on("GET /api/vscode/chat?limit=60", state());
    const answers: ((answer: unknown) => void)[] = [];
    fakes.cp.on("POST /api/vscode/send", () => new Promise((resolve) => answers.push(resolve)));
    render(<VsCodeChatView onBack={vi.fn()} />);
    await screen.findByText("Exporter refactor");
    fireEvent.input(composer(), { target: { value: "first" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(answers).toHaveLength(1));
    fireEvent.input(composer(), { target: { value: "second, typed meanwhile" } });
    // Enter waits for the send under way, like the disabled button.
    expect(fireEvent.keyDown(composer(), { key: "Enter" })).toBe(false);
    answers[0]?.({ sent: true, queued: false });
    await screen.findByText("Sent to VS Code.");
    expect(composer().value).toBe("second, typed meanwhile");
    expect(fakes.cp.seen("POST /api/vscode/send")).toHaveLength(1);

    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(answers).toHaveLength(2));
    fireEvent.input(composer(), { target: { value: "third" } });
    answers[1]?.({ sent: false, reason: "The agent closed." });
    await screen.findByText("The agent closed.");
    expect(composer().value).toBe("second, typed meanwhile\nthird");
  });

  test("polls every 2 s; a failed read says so and keeps the last state until a good one", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let answer: unknown = state({ messages: [{ id: "a", role: "assistant", text: "kept", steps: 0, tools: [] }] });
    fakes.cp.on("GET /api/vscode/chat?limit=60", () => answer);
    const view = render(<VsCodeChatView onBack={vi.fn()} />);
    await screen.findByText("kept");
    answer = respond(503, { detail: "VS Code bridge is restarting" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(VSCODE_POLL_MS)));
    await screen.findByText("VS Code bridge is restarting");
    expect(screen.getByText("kept")).toBeTruthy();
    answer = state({ available: false, reason: "No agent chat is open in VS Code.", messages: [] });
    await act(async () => void (await vi.advanceTimersByTimeAsync(VSCODE_POLL_MS)));
    await screen.findByText(
      "No agent chat is open in VS Code. Open Claude Code or Codex in VS Code and it shows here.",
    );
    expect(screen.queryByText("VS Code bridge is restarting")).toBeNull();
    view.unmount();
    const reads = fakes.cp.seen("GET /api/vscode/chat?limit=60").length;
    await act(async () => void (await vi.advanceTimersByTimeAsync(3 * VSCODE_POLL_MS)));
    expect(fakes.cp.seen("GET /api/vscode/chat?limit=60")).toHaveLength(reads);
  });

  test.each([
    [
      { sent: true, queued: true },
      "Sent — Claude is busy, so it's queued and read after the current step.",
      "card muted vs-send-result",
      "",
    ],
    [{ sent: true, queued: false }, "Sent to VS Code.", "card muted vs-send-result", ""],
    [{ sent: false }, "Not confirmed.", "err vs-send-result", "fix the test"],
    [
      { sent: false, reason: "No claude chat is open in VS Code." },
      "No claude chat is open in VS Code.",
      "err vs-send-result",
      "fix the test",
    ],
  ])("a send answered %j shows %j", async (answer, text, classes, left) => {
    fakes.cp.on("GET /api/vscode/chat?limit=60", state());
    fakes.cp.on("POST /api/vscode/send", answer);
    render(<VsCodeChatView onBack={vi.fn()} />);
    await screen.findByText("Exporter refactor");
    fireEvent.input(composer(), { target: { value: " fix the test " } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    expect((await screen.findByText(text)).className).toBe(classes);
    expect(sentBody(fakes.cp, "POST /api/vscode/send")).toEqual({ text: "fix the test", agent: "claude" });
    expect(composer().value.trim()).toBe(left);
  });

  test("Enter in an empty composer sends nothing and breaks no line; a failed send keeps the text", async () => {
    fakes.cp.on("GET /api/vscode/chat?limit=60", state());
    fakes.cp.on("POST /api/vscode/send", respond(500, { detail: "bridge down" }));
    render(<VsCodeChatView onBack={vi.fn()} />);
    await screen.findByText("Exporter refactor");
    expect(fireEvent.keyDown(composer(), { key: "Enter" })).toBe(false);
    expect(fakes.cp.seen("POST /api/vscode/send")).toHaveLength(0);
    fireEvent.input(composer(), { target: { value: "hello" } });
    fireEvent.click(screen.getByRole("button", { name: "Send to VS Code" }));
    expect((await screen.findByText("bridge down")).className).toBe("err vs-send-result");
    expect(composer().value).toBe("hello");
  });
});

test("the scroll mark moves when a message arrives or the last one grows, not otherwise", () => {
  const one = state({ messages: [{ id: "a", role: "assistant", text: "abc", steps: 0, tools: [] }] });
  const grown = state({ messages: [{ id: "a", role: "assistant", text: "abcd", steps: 0, tools: [] }] });
  const mark = (answer: unknown) => scrollMark(checked(VsCodeChatState, answer));
  expect(scrollMark(null)).toBe(0);
  expect(mark(one)).toBe(4);
  expect(mark(state({ ...one }))).toBe(mark(one));
  expect(mark(grown)).toBe(5);
});
