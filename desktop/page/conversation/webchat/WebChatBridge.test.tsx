import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { WebChatBridge } from "./WebChatBridge";

const fakes = useViewFakes();
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const draftBox = () => screen.getByRole("textbox", { name: "Draft" }) as HTMLTextAreaElement;

const chat = (changes: Record<string, unknown> = {}) => ({
  conversation_id: "conv 7",
  contact: "Marta",
  platform: "whatsapp",
  visible_count: 2,
  method: "read from the screen",
  messages: [
    { direction: "in", sender: "Marta", time: "09:10", text: "<b>Status?</b>" },
    { direction: "out", text: "Soon" },
  ],
  ...changes,
});

describe("WebChatBridge", () => {
  test("before a chat: only fetch and paste are offered; a typed draft is sent alone through approval", async () => {
    fakes.cp.on("POST /api/chat/send", { status: "pending_approval" });
    fakes.cp.on("GET /api/tasks?active=false", []);
    fakes.cp.on("GET /api/approvals", []);
    fakes.cp.on("GET /api/claude/runs", []);
    render(<WebChatBridge />);
    expect(screen.queryByRole("button", { name: "Fetch older" })).toBeNull();
    expect(button("Draft reply").disabled).toBe(true);
    expect(button("Send…").disabled).toBe(true);
    fireEvent.input(draftBox(), { target: { value: "On my way" } });
    fireEvent.click(button("Send…"));
    await screen.findByText("Send requested — approve it in the banner.");
    expect(sentBody(fakes.cp, "POST /api/chat/send")).toEqual({ text: "On my way" });
    // The approval shows at once: the work lists were read again.
    expect(fakes.cp.seen("GET /api/approvals").length).toBeGreaterThan(0);
  });

  test("fetch, draft with nulls for empty fields, rewrite replaces hand edits, insert, and send with the chat", async () => {
    fakes.cp.on("POST /api/chat/fetch", chat());
    fakes.cp.on("POST /api/conversations/conv%207/draft", { draft: "Hi Marta" });
    fakes.cp.on("POST /api/chat/insert", { ok: true });
    fakes.cp.on("POST /api/chat/send", respond(403, { detail: { reasons: ["quiet hours"] } }));
    render(<WebChatBridge />);
    fireEvent.click(button("Fetch from screen"));
    await screen.findByText("2 visible messages via read from the screen — earlier history may exist");
    const bubbles = [...document.querySelectorAll(".bubble")];
    expect(bubbles.map((b) => b.className)).toEqual(["bubble bubble-ai", "bubble bubble-me"]);
    expect(bubbles[0]?.querySelector(".lbl")?.textContent).toBe("Marta · 09:10");
    expect(bubbles[0]?.textContent).toContain("<b>Status?</b>");
    expect(bubbles[1]?.querySelector(".lbl")?.textContent).toBe("");

    fireEvent.click(button("Draft reply"));
    await waitFor(() => expect(draftBox().value).toBe("Hi Marta"));
    expect(sentBody(fakes.cp, "POST /api/conversations/conv%207/draft")).toEqual({
      tone: "professional",
      instruction: null,
      language: null,
    });
    fireEvent.input(draftBox(), { target: { value: "Hi Marta, edited" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Tone" }), { target: { value: "short" } });
    fireEvent.input(screen.getByRole("textbox", { name: "Language" }), { target: { value: "German" } });
    fireEvent.click(button("Rewrite"));
    await waitFor(() => expect(draftBox().value).toBe("Hi Marta"));
    expect(sentBody(fakes.cp, "POST /api/conversations/conv%207/draft", 1)).toEqual({
      tone: "short",
      instruction: null,
      language: "German",
    });

    fireEvent.click(button("Insert"));
    await screen.findByText("Inserted into the chat box — not sent.");
    fireEvent.click(button("Send…"));
    await screen.findByText("Denied by policy: quiet hours");
    expect(sentBody(fakes.cp, "POST /api/chat/send")).toEqual({ text: "Hi Marta", conversation_id: "conv 7" });
    expect(draftBox().value).toBe("Hi Marta");
  });

  test("Fetch older reads earlier history of the shown chat into its place; Snapshot saves it and says so", async () => {
    fakes.cp.on("POST /api/chat/fetch", chat());
    const OLDER = "POST /api/chat/fetch?older=true&conversation_id=conv%207";
    let answerOlder: (value: unknown) => void = () => undefined;
    fakes.cp.on(OLDER, () => new Promise((resolve) => (answerOlder = resolve)));
    fakes.cp.on("POST /api/chat/snapshot", respond(409, { detail: "the chat is no longer on screen" }));
    render(<WebChatBridge />);
    fireEvent.click(button("Fetch from screen"));
    await screen.findByText("Marta");

    fireEvent.click(button("Fetch older"));
    expect(await screen.findAllByText("Reading…")).toHaveLength(1);
    expect(button("Snapshot").disabled).toBe(true);
    expect(fakes.cp.seen(OLDER)[0]?.body ?? null).toBeNull();
    answerOlder(
      chat({
        visible_count: 3,
        messages: [{ direction: "in", sender: "Marta", text: "Last week’s brief" }, ...chat().messages],
      }),
    );
    await screen.findByText("3 visible messages via read from the screen — earlier history may exist");
    expect(document.querySelectorAll(".webchat-messages .bubble")).toHaveLength(3);

    // A failed snapshot says why; a later one that works says it was saved, and the chat stays.
    fireEvent.click(button("Snapshot"));
    await screen.findByText("the chat is no longer on screen");
    fakes.cp.on("POST /api/chat/snapshot", { ok: true });
    fireEvent.click(button("Snapshot"));
    expect((await screen.findByRole("status")).textContent).toBe("Screenshot of this chat saved to the conversation.");
    expect(fakes.cp.seen("POST /api/chat/snapshot")).toHaveLength(2);
    expect(screen.getByText("Last week’s brief")).toBeTruthy();
  });

  test("import: a pasted chat becomes the shown one; Copy works while another action runs", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    fakes.cp.on("POST /api/conversations", { id: "conv-p" });
    fakes.cp.on("POST /api/conversations/conv-p/paste", chat({ contact: "", conversation_id: "conv-p" }));
    let answerDraft: (value: unknown) => void = () => undefined;
    fakes.cp.on("POST /api/conversations/conv-p/draft", () => new Promise((resolve) => (answerDraft = resolve)));
    render(<WebChatBridge />);
    expect(button("Import").disabled).toBe(true);
    fireEvent.input(screen.getByRole("textbox", { name: "Pasted conversation" }), {
      target: { value: "Client: hi\nMe: hello" },
    });
    fireEvent.click(button("Import"));
    await screen.findByText("Conversation");
    expect(sentBody(fakes.cp, "POST /api/conversations")).toEqual({ title: "Pasted conversation" });
    expect(sentBody(fakes.cp, "POST /api/conversations/conv-p/paste")).toEqual({ text: "Client: hi\nMe: hello" });
    expect((screen.getByRole("textbox", { name: "Pasted conversation" }) as HTMLTextAreaElement).value).toBe(
      "Client: hi\nMe: hello",
    );

    fireEvent.input(draftBox(), { target: { value: "typed" } });
    fireEvent.click(button("Rewrite"));
    await screen.findByText("Drafting locally…");
    expect(button("Fetch from screen").disabled).toBe(true);
    fireEvent.click(button("Copy"));
    expect(writeText).toHaveBeenCalledWith("typed");
    answerDraft({ draft: "drafted" });
    await waitFor(() => expect(draftBox().value).toBe("drafted"));
  });
});
