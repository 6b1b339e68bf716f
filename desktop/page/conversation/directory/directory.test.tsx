import { afterEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { REFRESH_EVENT } from "../../kit/places";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { ChatCard } from "../../client/records";
import { checked } from "../../testing/records";
import { CARDS_POLL_MS, ChatDirectory, forgetCachedCardsForTests } from "./ChatDirectory";
import { ChatSettingsDialog } from "./ChatSettingsDialog";

const fakes = useViewFakes();
afterEach(() => {
  vi.useRealTimers();
  forgetCachedCardsForTests();
});

const card = (title: string, changes: Record<string, unknown> = {}) => ({
  key: "custom",
  title,
  purpose: `${title} purpose`,
  conversation_id: `conv-${title}`,
  mode: "agent",
  skills: ["a", "b"],
  ...changes,
});
const conversation = (id: number, title: string, last = "") => ({
  id: `c${id}`,
  title,
  last_message: last,
  updated_at: Math.floor(Date.now() / 1000) - 120,
});

function renderDirectory() {
  const actions = { onOpenCard: vi.fn(), onOpenConversation: vi.fn() };
  return { ...actions, ...render(<ChatDirectory {...actions} />) };
}

describe("ChatDirectory", () => {
  test("cards show kind, colour, live badge, last line and foot; a click opens the card", async () => {
    const tutor = card("Tutor", { color: "teal", busy: true, recent: [{ role: "user", text: "quiz me" }] });
    fakes.cp.on("GET /api/chats/defaults", [
      card("VS Code", { key: "vscode", available: false, reason: "VS Code is not open." }),
      tutor,
    ]);
    fakes.cp.on("GET /api/conversations", []);
    const { onOpenCard } = renderDirectory();
    const button = (await screen.findByText("Tutor")).closest("button") as HTMLButtonElement;
    expect(button.className).toBe("dir-card k-custom pal-teal");
    expect(within(button).getByText("Live")).toBeTruthy();
    expect(within(button).getByText("You: quiz me")).toBeTruthy();
    expect(within(button).getByText("Agent · 2 skills")).toBeTruthy();
    const vscode = screen.getByText("VS Code").closest("button") as HTMLButtonElement;
    expect(within(vscode).getByAltText("VS Code")).toBeTruthy();
    expect(within(vscode).getByText("VS Code is not open.")).toBeTruthy();
    expect(within(vscode).getByText("Not open")).toBeTruthy();
    fireEvent.click(button);
    expect(onOpenCard).toHaveBeenCalledWith(checked(ChatCard, tutor));
    expect(screen.getByText("No chats yet.")).toBeTruthy();
  });

  test("cards are read every 5 s and on the refresh keys; a failure keeps them and says why", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let answer: unknown = [card("One")];
    fakes.cp.on("GET /api/chats/defaults", () => answer);
    fakes.cp.on("GET /api/conversations", []);
    const view = renderDirectory();
    await screen.findByText("One");
    answer = respond(500, { detail: "cards are broken" });
    await act(async () => void (await vi.advanceTimersByTimeAsync(CARDS_POLL_MS)));
    await screen.findByText("cards are broken");
    expect(screen.getByText("One")).toBeTruthy();
    answer = [card("Two")];
    act(() => void window.dispatchEvent(new Event(REFRESH_EVENT)));
    await screen.findByText("Two");
    expect(screen.queryByText("cards are broken")).toBeNull();
    expect(fakes.cp.seen("GET /api/conversations")).toHaveLength(2);

    view.unmount();
    const reads = fakes.cp.seen("GET /api/chats/defaults").length;
    await act(async () => void (await vi.advanceTimersByTimeAsync(3 * CARDS_POLL_MS)));
    window.dispatchEvent(new Event(REFRESH_EVENT));
    expect(fakes.cp.seen("GET /api/chats/defaults")).toHaveLength(reads);

    // Reopened, the last cards show at once, before the next read answers.
    fakes.cp.on("GET /api/chats/defaults", () => new Promise(() => undefined));
    renderDirectory();
    expect(screen.getByText("Two")).toBeTruthy();
  });

  test("search matches title or last message in any case; no match says so; New chat opens", async () => {
    fakes.cp.on("GET /api/chats/defaults", []);
    fakes.cp.on("GET /api/conversations", [
      conversation(1, "Python tutor", "loops"),
      conversation(2, "Garden", "FROST dates"),
    ]);
    fakes.cp.on("POST /api/conversations", { id: "c9" });
    const { onOpenConversation } = renderDirectory();
    await screen.findByText("Python tutor");
    expect(screen.getAllByText("2m ago")).toHaveLength(2);
    const search = screen.getByRole("searchbox", { name: "Search chats" });
    fireEvent.input(search, { target: { value: "frost" } });
    expect(screen.queryByText("Python tutor")).toBeNull();
    fireEvent.click(screen.getByText("Garden"));
    expect(onOpenConversation).toHaveBeenCalledWith("c2");
    fireEvent.input(search, { target: { value: "nothing" } });
    expect(screen.getByText("No chat matches that.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "New chat" }));
    await waitFor(() => expect(onOpenConversation).toHaveBeenCalledWith("c9"));
    expect(sentBody(fakes.cp, "POST /api/conversations")).toEqual({ title: "New conversation" });
  });

  test("a chat added in the dialog opens as a custom card", async () => {
    fakes.cp.on("GET /api/chats/defaults", []);
    fakes.cp.on("GET /api/conversations", []);
    fakes.cp.on("GET /api/skills", { skills: [] });
    fakes.cp.on("POST /api/chats/cards", { id: "c7", title: "New chat", purpose: "" });
    const { onOpenCard } = renderDirectory();
    fireEvent.click(await screen.findByText("Add chat"));
    fireEvent.click(await screen.findByRole("button", { name: "Add chat" }));
    await waitFor(() =>
      expect(onOpenCard).toHaveBeenCalledWith(
        expect.objectContaining({ key: "custom", conversation_id: "c7", title: "New chat", available: true }),
      ),
    );
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("ChatSettingsDialog", () => {
  const skills = [
    { name: "python-quiz", description: "Asks questions" },
    { name: "flashcards", description: "Makes cards" },
    { name: "timer", description: "" },
  ];

  test("adding: skills chosen by click and keyboard in order, colour, empty name becomes New chat", async () => {
    fakes.cp.on("GET /api/skills", { skills });
    fakes.cp.on("POST /api/chats/cards", { id: "c7", title: "New chat" });
    const onSaved = vi.fn();
    render(<ChatSettingsDialog onClose={vi.fn()} onSaved={onSaved} />);
    const dialog = screen.getByRole("dialog", { name: "Add chat" });
    const row = (name: string) => screen.getByRole("checkbox", { name: new RegExp(name) });
    await screen.findByText("python-quiz");
    expect(screen.getByText("Chat").className).toBe("modetag chat");
    fireEvent.click(row("flashcards"));
    fireEvent.keyDown(row("python-quiz"), { key: " " });
    fireEvent.keyDown(row("timer"), { key: "Enter" });
    fireEvent.keyDown(row("timer"), { key: "Enter" });
    expect(row("flashcards").getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("Agent").className).toBe("modetag agent");
    const colours = screen.getByRole("radiogroup", { name: "Card colour" });
    expect(document.activeElement).toBe(screen.getByPlaceholderText("e.g. Study buddy"));
    fireEvent.click(within(colours).getByRole("radio", { name: "teal" }));
    // One tab stop for the colours; the arrow keys choose the neighbours.
    expect(
      within(colours)
        .getAllByRole("radio")
        .filter((swatch) => swatch.tabIndex === 0),
    ).toHaveLength(1);
    fireEvent.keyDown(colours, { key: "ArrowRight" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("violet");
    expect(within(colours).getByRole("radio", { name: "violet" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.keyDown(colours, { key: "ArrowLeft" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Add chat" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(sentBody(fakes.cp, "POST /api/chats/cards")).toEqual({
      title: "New chat",
      purpose: "",
      skills: ["flashcards", "python-quiz"],
      color: "teal",
    });
  });

  test("two skill presses before the next draw both count", async () => {
    fakes.cp.on("GET /api/skills", { skills });
    render(<ChatSettingsDialog onClose={vi.fn()} onSaved={vi.fn()} />);
    const row = (name: string) => screen.getByRole("checkbox", { name: new RegExp(name) });
    await screen.findByText("python-quiz");
    // Straight on the elements, so nothing draws in between (a busy page).
    row("flashcards").click();
    row("timer").click();
    await waitFor(() => expect(row("timer").getAttribute("aria-checked")).toBe("true"));
    expect(row("flashcards").getAttribute("aria-checked")).toBe("true");
  });

  test("editing: every skill selected for null, standing chat keeps its role, Default sends an empty icon", async () => {
    fakes.cp.on("GET /api/chats/c%2F1/settings", {
      title: "ZUL",
      purpose: "Your assistant",
      persona: "agent",
      available_skills: skills,
      skills: null,
      color: "",
      icon: "data:image/png;base64,AAAA",
      palette: ["blue", "teal"],
    });
    fakes.cp.on("PUT /api/chats/c%2F1/settings", { ok: true });
    const onSaved = vi.fn();
    render(<ChatSettingsDialog id="c/1" onClose={vi.fn()} onSaved={onSaved} />);
    await screen.findByDisplayValue("ZUL");
    expect(screen.getAllByRole("checkbox").every((box) => box.getAttribute("aria-checked") === "true")).toBe(true);
    expect((screen.getByPlaceholderText("e.g. Quiz me on Python every evening") as HTMLTextAreaElement).disabled).toBe(
      true,
    );
    expect(screen.getByText("A standing chat keeps its own role; its skills are yours to choose.")).toBeTruthy();
    expect(screen.getAllByRole("radio")).toHaveLength(2);
    fireEvent.input(screen.getByPlaceholderText("e.g. Study buddy"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Default" }));
    expect(screen.queryByRole("button", { name: "Default" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith({ ok: true }));
    // What the user did not touch goes back as it came: every skill (null) and the kind's colour ("").
    expect(sentBody(fakes.cp, "PUT /api/chats/c%2F1/settings")).toEqual({
      title: "",
      purpose: "Your assistant",
      skills: null,
      color: "",
      icon: "",
    });
    expect(document.querySelector(".dir-card.dir-card-mini")?.className).toBe("dir-card dir-card-mini k-agent");
  });

  test("editing a chat of every skill: taking one away sends the rest; a chosen colour replaces the kind's", async () => {
    fakes.cp.on("GET /api/chats/c1/settings", {
      title: "ZUL",
      purpose: "",
      persona: "agent",
      available_skills: skills,
      skills: null,
      color: "",
      icon: "",
      palette: ["blue", "teal"],
    });
    fakes.cp.on("PUT /api/chats/c1/settings", { ok: true });
    const onSaved = vi.fn();
    render(<ChatSettingsDialog id="c1" onClose={vi.fn()} onSaved={onSaved} />);
    await screen.findByDisplayValue("ZUL");
    fireEvent.click(screen.getAllByRole("checkbox")[0] as HTMLElement);
    fireEvent.click(screen.getByRole("radio", { name: "teal" }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(sentBody(fakes.cp, "PUT /api/chats/c1/settings")).toMatchObject({
      skills: skills.slice(1).map((skill) => skill.name),
      color: "teal",
    });
  });

  test("a failed save keeps everything typed; an icon over 3 MB is refused, exactly 3 MB taken", async () => {
    fakes.cp.on("GET /api/skills", { skills: [] });
    fakes.cp.on("POST /api/chats/cards", respond(422, { detail: "color must be one of blue" }));
    render(<ChatSettingsDialog onClose={vi.fn()} onSaved={vi.fn()} />);
    await screen.findByText("No skills yet.");
    fireEvent.input(screen.getByPlaceholderText("e.g. Study buddy"), { target: { value: "Python tutor" } });
    fireEvent.input(screen.getByPlaceholderText("e.g. Quiz me on Python every evening"), {
      target: { value: "Quiz me" },
    });
    const picker = document.querySelector('input[type="file"]') as HTMLInputElement;
    const pick = (size: number) => {
      Object.defineProperty(picker, "files", {
        value: [new File([new Uint8Array(size)], "icon.png", { type: "image/png" })],
        configurable: true,
      });
      fireEvent.change(picker);
    };
    pick(3 * 1024 * 1024 + 1);
    await screen.findByText("That picture is too large for an icon (3 MB at most).");
    expect(screen.getByRole("button", { name: "Upload icon" })).toBeTruthy();
    pick(3 * 1024 * 1024);
    await screen.findByRole("button", { name: "Change icon" });
    fireEvent.click(screen.getByRole("button", { name: "Add chat" }));
    await screen.findByText("color must be one of blue");
    expect(screen.getByDisplayValue("Python tutor")).toBeTruthy();
    expect(screen.getByDisplayValue("Quiz me")).toBeTruthy();
    expect((sentBody(fakes.cp, "POST /api/chats/cards") as { icon: string }).icon).toMatch(/^data:image\/png;base64,/);
  });

  test("settings that cannot be read say so and keep the main button disabled", async () => {
    fakes.cp.on("GET /api/chats/c1/settings", respond(404, { detail: "conversation c1 not found" }));
    render(<ChatSettingsDialog id="c1" onClose={vi.fn()} onSaved={vi.fn()} />);
    await screen.findByText("conversation c1 not found");
    expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
