import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { afterEach as after, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { drawsFollowFrames } from "../client/draw-pace";
import { LiveStatus, type LiveSnapshot } from "../client/live-status";
import { EngineState, type Approval, type RemoteSession, type Run, type Task } from "../client/records";
import { checked } from "../testing/records";
import { REMOTE_CHAT_POLL_MS } from "./approvals/RemoteSessions";
import { PROBLEM_TITLE } from "../kit/ViewBoundary";
import { installFakeWebSocket } from "../testing/fakes";
import { useViewFakes } from "../testing/view-fakes";
import { PanelFrame } from "./PanelFrame";

const fakes = useViewFakes();
let restoreSocket: () => void;

beforeEach(() => {
  restoreSocket = installFakeWebSocket();
  for (const path of ["/api/tasks?active=false", "/api/approvals", "/api/claude/runs", "/api/devices", "/api/remote"]) {
    fakes.cp.on(`GET ${path}`, []);
  }
  fakes.cp.on("GET /api/engine", { model: "llama3", model_reachable: true, paused: false });
  fakes.cp.on("GET /api/events?since=0&limit=1", []);
});
afterEach(() => restoreSocket());

async function openPanel(): Promise<void> {
  render(<PanelFrame />);
  fireEvent.click(screen.getByRole("button", { name: "Open ZUL (Ctrl+Alt+Space)" }));
  await screen.findByRole("button", { name: "Collapse" });
}

const engine = (changes: Partial<EngineState>): EngineState =>
  checked(EngineState, { model: "llama3", model_reachable: true, paused: false, ...changes });

const strips = (): string[] => [...document.querySelectorAll(".strip")].map((strip) => strip.textContent ?? "");

describe("strips", () => {
  test.each<[string, Partial<LiveSnapshot>, string[]]>([
    ["offline without an error", { online: false, error: "" }, ["Not connected to the ZUL control plane"]],
    ["offline with the start error", { online: false, error: "missing token" }, ["missing token"]],
    ["engine not known yet", { online: true, engine: null }, []],
    [
      "model not answering",
      { online: true, engine: engine({ model_reachable: false }) },
      ["The local model isn’t answering (llama3) — start Ollama, or nothing can run."],
    ],
    [
      "model not answering, its name unknown",
      { online: true, engine: engine({ model_reachable: false, model: "" }) },
      ["The local model isn’t answering — start Ollama, or nothing can run."],
    ],
    ["paused", { online: true, engine: engine({ paused: true }) }, ["ZUL is paused. New work will not start.Resume"]],
    [
      "paused with a reason, offline too",
      { online: false, error: "", engine: engine({ paused: true, reason: "Quiet hours" }) },
      ["Not connected to the ZUL control plane", "ZUL is paused: Quiet hours. New work will not start.Resume"],
    ],
  ])("%s", async (_name, changes, expected) => {
    await openPanel();
    act(() => LiveStatus.update(changes));
    await waitFor(() => expect(strips()).toEqual(expected));
  });

  test("an engine answer that does not say whether the model answers is no sign that it does not", async () => {
    fakes.cp.on("GET /api/engine", { x: 1 });
    await openPanel();
    await waitFor(() => expect(LiveStatus.snapshot.engine).not.toBeNull());
    expect(LiveStatus.snapshot.engine?.model_reachable).toBeNull();
    expect(strips()).toEqual([]);
  });

  test("a failing Resume leaves the paused strip and reports nothing", async () => {
    fakes.cp.on("POST /api/engine/resume", { status: 500, body: { detail: "engine busy" } });
    await openPanel();
    act(() => LiveStatus.update({ online: true, engine: engine({ paused: true }) }));
    fireEvent.click(await screen.findByRole("button", { name: "Resume" }));
    await waitFor(() => expect(fakes.cp.seen("POST /api/engine/resume")).toHaveLength(1));
    expect(document.body.textContent).not.toContain("engine busy");
  });
});

test("capture exclusion failing leaves the status Unknown for the settings sheet", async () => {
  fakes.shell.answer("set_capture_exclusion", { error: "no display affinity" });
  await openPanel();
  expect(fakes.shell.callsOf("set_capture_exclusion")).toEqual([{}]);
  fireEvent.click(screen.getByRole("button", { name: "Settings" }));
  expect(await screen.findByText("Capture state unknown.")).toBeTruthy();
});

/** Waits until the first reads have landed, so what a test puts in the live status stays there. */
async function settled(): Promise<void> {
  await waitFor(() => expect(LiveStatus.snapshot.online).toBe(true));
}
const places = (): HTMLElement => screen.getByRole("navigation", { name: "Places" });
const place = (name: string): void => {
  fireEvent.click(within(places()).getByRole("button", { name: new RegExp(`^${name}$`) }));
};
const toggle = (): void => {
  act(() => fakes.shell.fire("zul://toggle"));
};

describe("a fault stays where it happens", () => {
  test("a view that throws shows its card; header, places and other views keep working; Reload view", async () => {
    await openPanel();
    await settled();
    act(() => LiveStatus.update({ tasks: [null as unknown as Task] }));
    const card = await screen.findByRole("alert");
    expect(card.textContent).toContain(PROBLEM_TITLE);
    expect(card.closest(".body")?.getAttribute("data-place")).toBe("home");
    expect(screen.getByRole("button", { name: "Collapse" })).toBeTruthy();

    place("Work");
    await screen.findByText("Your AI workspace");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await screen.findByRole("button", { name: "Close settings" });
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));

    place("Home");
    await screen.findByRole("alert");
    act(() => LiveStatus.update({ tasks: [] }));
    fireEvent.click(screen.getByRole("button", { name: "Reload view" }));
    await screen.findByText("Quick actions");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a handle that cannot draw its colour still opens the panel, which works without the chip", async () => {
    render(<PanelFrame />);
    await settled();
    act(() => LiveStatus.update({ runs: [null as unknown as Run] }));
    const handle = await screen.findByRole("button", { name: "Open ZUL (Ctrl+Alt+Space)" });
    expect(handle.className).toBe("handle b-idle");
    fireEvent.click(handle);
    await screen.findByRole("button", { name: "Collapse" });
    expect(document.querySelector(".chip")).toBeNull();
    place("Work");
    await screen.findByText("Your AI workspace");
  });
});

describe("collapse keeps the user's work", () => {
  after(() => vi.useRealTimers());

  test("an armed Stop ZUL card, a typed key and a half-typed schedule survive collapse and reopen", async () => {
    fakes.cp.on("GET /api/apitools", {
      tools: [
        {
          id: "t1",
          name: "gh",
          version: 1,
          status: "active",
          read_only: true,
          credentials: [{ name: "TOKEN", set: false }],
        },
      ],
    });
    fakes.cp.on("GET /api/cron", { jobs: [] });
    await openPanel();
    place("Work");
    fireEvent.click(await screen.findByRole("button", { name: "Add schedule" }));
    fireEvent.input(screen.getByPlaceholderText("Morning summary"), { target: { value: "Inbox sweep" } });
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    fireEvent.click(await screen.findByRole("button", { name: "Quit ZUL" }));
    fireEvent.input(await screen.findByLabelText("Key for TOKEN"), { target: { value: "half-typed" } });

    toggle();
    await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(true));
    expect(fakes.shell.callsOf("set_mode").at(-1)).toEqual({ mode: "collapsed", keepSize: false });
    // Escape behind a collapsed panel does not close the kept sheet.
    fireEvent.keyDown(window, { key: "Escape" });
    toggle();
    await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(false));

    expect(screen.getByRole("button", { name: "Stop ZUL and the phone link" })).toBeTruthy();
    expect((screen.getByLabelText("Key for TOKEN") as HTMLInputElement).value).toBe("half-typed");
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect((screen.getByPlaceholderText("Morning summary") as HTMLInputElement).value).toBe("Inbox sweep");
    // Nothing was drawn afresh, but what the panel shows is read once more now that it is seen.
    await waitFor(() => expect(fakes.cp.seen("GET /api/cron")).toHaveLength(2));
  });

  test("a chat draft and Code mode's prompt survive a visit to another place", async () => {
    fakes.cp.on("GET /api/conversations", [
      { id: "c1", title: "Invoices", persona: "assistant", last_message: "", updated_at: 1 },
    ]);
    fakes.cp.on("GET /api/conversations/c1/messages", []);
    fakes.cp.on("GET /api/workspaces", [{ id: "w1", name: "zul-site", path: "/src/zul-site" }]);
    fakes.cp.on("GET /api/chats/defaults", []);
    await openPanel();
    // Into the conversation through the chat directory, as the user goes.
    const composer = async (): Promise<HTMLTextAreaElement> => {
      place("Chat");
      fireEvent.click((await screen.findByText("Invoices")).closest("button") as HTMLElement);
      return (await screen.findByRole("textbox", { name: "Message" })) as HTMLTextAreaElement;
    };
    fireEvent.input(await composer(), { target: { value: "half a thought" } });
    place("Home");
    expect((await composer()).value).toBe("half a thought");

    fireEvent.click(screen.getByRole("button", { name: "Open the ZUL workspace" }));
    fireEvent.click(await screen.findByRole("button", { name: "Code" }));
    const prompt = async (): Promise<HTMLTextAreaElement> =>
      (await screen.findByPlaceholderText("Ask Claude about zul-site…")) as HTMLTextAreaElement;
    await screen.findByText("zul-site");
    fireEvent.input(await prompt(), { target: { value: "fix the footer" } });
    place("Home");
    fireEvent.click(screen.getByRole("button", { name: "Open the ZUL workspace" }));
    await screen.findByText("zul-site");
    expect((await prompt()).value).toBe("fix the footer");
  });

  test("behind a collapsed panel an open remote chat and the Mind view read nothing; reopening reads at once", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const live: RemoteSession = {
      id: "s1",
      state: "active",
      viewer_name: "Pixel 8",
      requested_mode: "view",
      mode: "view",
      idle_left: 600,
    };
    fakes.cp.on("GET /api/remote", [live]);
    fakes.cp.on("GET /api/remote/s1/chat", []);
    fakes.cp.on("GET /api/memory", { memory: "", profile: "" });
    await openPanel();
    await settled();
    fireEvent.click(screen.getByRole("button", { name: "Open the ZUL workspace" }));
    fireEvent.click(within(screen.getByRole("navigation", { name: "Workspace modes" })).getByText("Mind"));
    expect(await screen.findByText("Memory, skills and tools")).toBeTruthy();
    const remote = (await screen.findByText("Watched")).closest(".appr-remote-host") as HTMLElement;
    fireEvent.click(within(remote).getByRole("button", { name: "Chat" }));
    fireEvent.input(await screen.findByPlaceholderText("Message Pixel 8…"), { target: { value: "one moment" } });
    const chatReads = (): number => fakes.cp.seen("GET /api/remote/s1/chat").length;
    const memoryReads = (): number => fakes.cp.seen("GET /api/memory").length;
    await waitFor(() => expect(chatReads()).toBe(1));
    await waitFor(() => expect(memoryReads()).toBeGreaterThan(0));

    toggle();
    await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(true));
    const [chatBefore, memoryBefore] = [chatReads(), memoryReads()];
    const sessionPolls = fakes.cp.seen("GET /api/remote").length;
    act(() => LiveStatus.update({ engine: engine({ model: "replaced" }) }));
    act(() => {
      vi.advanceTimersByTime(REMOTE_CHAT_POLL_MS * 4);
    });
    // The frame's own session poll goes on while collapsed.
    // Polls that find nothing new change nothing on the page, so the wait looks at the requests on a clock.
    await vi.waitFor(() => expect(fakes.cp.seen("GET /api/remote").length).toBeGreaterThan(sessionPolls));
    expect([chatReads(), memoryReads()]).toEqual([chatBefore, memoryBefore]);

    toggle();
    await vi.waitFor(() => expect(chatReads()).toBe(chatBefore + 1));
    await vi.waitFor(() => expect(memoryReads()).toBe(memoryBefore + 1));
    expect((screen.getByPlaceholderText("Message Pixel 8…") as HTMLInputElement).value).toBe("one moment");
    expect(screen.getByText("Memory, skills and tools")).toBeTruthy();
  });
  test("behind a collapsed panel the frame's session polls draw nothing; reopening shows the newest answer", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const session = (idle: number): RemoteSession => ({
      id: "s1",
      state: "active",
      viewer_name: "Pixel 8",
      requested_mode: "view",
      mode: "view",
      idle_left: idle,
    });
    fakes.cp.on("GET /api/remote", [session(600)]);
    await openPanel();
    await screen.findByText("10:00");
    toggle();
    await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(true));
    const polls = fakes.cp.seen("GET /api/remote").length;
    fakes.cp.on("GET /api/remote", [session(300)]);
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    await vi.waitFor(() => expect(fakes.cp.seen("GET /api/remote").length).toBeGreaterThan(polls));
    await act(async () => {
      await Promise.resolve();
    });
    expect(screen.queryByText("5:00")).toBeNull();

    toggle();
    expect(await screen.findByText("5:00")).toBeTruthy();
  });
});

test("the open panel's draws wait for the display's frames, the collapsed one's for a timer", async () => {
  render(<PanelFrame />);
  expect(drawsFollowFrames()).toBe(false);
  fireEvent.click(screen.getByRole("button", { name: "Open ZUL (Ctrl+Alt+Space)" }));
  fireEvent.click(await screen.findByRole("button", { name: "Collapse" }));
  await screen.findByRole("button", { name: "Open ZUL (Ctrl+Alt+Space)" });
  expect(drawsFollowFrames()).toBe(false);
  fireEvent.click(screen.getByRole("button", { name: "Open ZUL (Ctrl+Alt+Space)" }));
  await screen.findByRole("button", { name: "Collapse" });
  expect(drawsFollowFrames()).toBe(true);
});

test("the header's phone and settings icons have the icon table's sizes", async () => {
  await openPanel();
  const size = (name: string): string | null | undefined =>
    screen.getByRole("button", { name }).querySelector("svg")?.getAttribute("width");
  expect([size("Get ZUL on your phone"), size("Settings")]).toEqual(["22", "20"]);
});

test("a sessions answer sent before the user's decision does not reopen the panel the user collapsed", async () => {
  const pending = [{ id: "s1", state: "pending", viewer_name: "Phone", requested_mode: "view", mode: "view" }];
  let answerLate: (sessions: unknown) => void = () => undefined;
  const answers: (() => unknown)[] = [() => pending, () => new Promise((resolve) => (answerLate = resolve)), () => []];
  fakes.cp.on("GET /api/remote", () => (answers.shift() ?? (() => []))());
  fakes.cp.on("POST /api/remote/s1/decide", null);
  render(<PanelFrame />);
  // The waiting request opens the panel by itself.
  await screen.findByRole("button", { name: "Collapse" });
  // The next poll is on its way (and stays there) when the user declines and collapses.
  await waitFor(() => expect(fakes.cp.seen("GET /api/remote")).toHaveLength(2), { timeout: 3000 });
  await waitFor(() => expect(document.querySelector(".appr-unseen")).toBeNull());
  fireEvent.click(screen.getByRole("button", { name: "Decline" }));
  await waitFor(() => expect(fakes.cp.seen("POST /api/remote/s1/decide")).toHaveLength(1));
  fireEvent.click(screen.getByRole("button", { name: "Collapse" }));
  await act(async () => answerLate(pending));
  await waitFor(() => expect(fakes.cp.seen("GET /api/remote")).toHaveLength(3));
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  expect(screen.getByRole("button", { name: "Open ZUL (Ctrl+Alt+Space)" })).toBeTruthy();
});

describe("the chip says what is true now", () => {
  const session = (mode: string): RemoteSession => ({
    id: "s1",
    state: "active",
    viewer_name: "Pixel 8",
    requested_mode: mode,
    mode,
    idle_left: 600,
  });
  test.each<[string, RemoteSession[], boolean, string]>([
    ["the control plane is down", [], false, "OFFLINE"],
    ["a phone controls this computer", [session("control")], true, "REMOTE CONTROL"],
    ["a phone watches this screen", [session("view")], true, "SCREEN SHARED"],
    ["nothing happens", [], true, "READY"],
  ])("%s", async (_name, sessions, online, label) => {
    fakes.cp.on("GET /api/remote", sessions);
    await openPanel();
    await settled();
    act(() => LiveStatus.update({ online }));
    await waitFor(() => expect(document.querySelector(".chip")?.textContent).toBe(label));
  });
});

test("a request that opens the panel by itself leaves the keyboard where the user is typing", async () => {
  fakes.cp.on("GET /api/remote", [
    { id: "s1", state: "pending", viewer_name: "Phone", requested_mode: "view", mode: "view" },
  ]);
  render(<PanelFrame />);
  await screen.findByRole("button", { name: "Collapse" });
  expect(fakes.shell.callsOf("set_mode").at(-1)).toEqual({ mode: "expanded", keepSize: false, focus: false });
  // The user's own opening takes it, as ever.
  fireEvent.click(screen.getByRole("button", { name: "Collapse" }));
  toggle();
  await waitFor(() => expect(fakes.shell.callsOf("set_mode").at(-1)).toEqual({ mode: "expanded", keepSize: false }));
});

describe("keyboard", () => {
  test("reopening puts the keyboard back where it was in the panel", async () => {
    fakes.cp.on("GET /api/cron", { jobs: [] });
    await openPanel();
    place("Work");
    fireEvent.click(await screen.findByRole("button", { name: "Add schedule" }));
    const field = screen.getByPlaceholderText("Morning summary");
    field.focus();
    toggle();
    await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(true));
    // What a browser does with the focus inside a hidden panel.
    field.blur();
    toggle();
    await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(false));
    expect(document.activeElement).toBe(field);
  });

  test("opening puts the keyboard in the panel; a sheet keeps Tab inside and gives focus back", async () => {
    render(<PanelFrame />);
    toggle();
    const panel = await waitFor(() => {
      const shown = document.querySelector<HTMLElement>(".panel:not([hidden])");
      expect(shown).toBeTruthy();
      return shown as HTMLElement;
    });
    expect(document.activeElement).toBe(panel);
    expect(screen.getAllByRole("main")).toHaveLength(1);

    const settings = screen.getByRole("button", { name: "Settings" });
    settings.focus();
    fireEvent.click(settings);
    const sheet = await screen.findByRole("dialog", { name: "Settings" });
    expect(sheet.getAttribute("aria-modal")).toBe("true");
    expect(sheet.contains(document.activeElement)).toBe(true);
    // Shift+Tab from the first control wraps to the last one inside the sheet.
    fireEvent.keyDown(document.activeElement as HTMLElement, { key: "Tab", shiftKey: true });
    expect(sheet.contains(document.activeElement)).toBe(true);

    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(settings);
  });
});

test("Escape on the phone sheet closes the sheet alone; reopened, it asks for a new single-use link", async () => {
  fakes.cp.on("GET /api/apk", { available: true, url: "http://192.0.2.4:8765/apk/one", qr_svg: "<svg/>" });
  await openPanel();
  const modes = (): unknown[] => fakes.shell.callsOf("set_mode");
  const phone = screen.getByRole("button", { name: "Get ZUL on your phone" });
  fireEvent.click(phone);
  await screen.findByRole("dialog", { name: "Get ZUL on your phone" });
  const modesBefore = modes().length;
  fireEvent.keyDown(window, { key: "Escape" });
  await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  expect(modes()).toHaveLength(modesBefore);
  expect(screen.getByRole("button", { name: "Collapse" })).toBeTruthy();
  fireEvent.click(phone);
  await screen.findByRole("dialog", { name: "Get ZUL on your phone" });
  await waitFor(() => expect(fakes.cp.seen("GET /api/apk")).toHaveLength(2));
});

test("the edge strip stands beside the panel, and goes while a sheet covers the panel", async () => {
  await openPanel();
  expect(document.querySelector(".edge")).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Settings" }));
  await screen.findByRole("dialog", { name: "Settings" });
  expect(document.querySelector(".edge")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
  await waitFor(() => expect(document.querySelector(".edge")).toBeTruthy());
});

test("Home's Devices is the header's devices sheet: over Home, kept by a collapse, focus back on Home's button", async () => {
  await openPanel();
  await settled();
  const stat = (await screen.findByText("Devices", { selector: ".home-stat-l" })).closest("button") as HTMLElement;
  stat.focus();
  fireEvent.click(stat);
  const sheet = await screen.findByRole("dialog", { name: "Devices · 0 of 5" });
  // One sheet, drawn where the header's opens it; Home stays under it and the strip goes.
  expect(screen.getAllByRole("dialog")).toHaveLength(1);
  expect(sheet.parentElement).toBe(document.querySelector(".panel"));
  expect(document.querySelector('.body[data-place="home"]')).toBeTruthy();
  expect(document.querySelector(".edge")).toBeNull();

  toggle();
  await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(true));
  toggle();
  await waitFor(() => expect(document.querySelector(".panel")?.hasAttribute("hidden")).toBe(false));
  expect(sheet.isConnected).toBe(true);
  expect(sheet.contains(document.activeElement)).toBe(true);

  fireEvent.keyDown(window, { key: "Escape" });
  await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  expect(screen.getByRole("button", { name: "Collapse" })).toBeTruthy();
  expect(document.activeElement).toBe(stat);
  expect(document.querySelector(".edge")).toBeTruthy();
});

describe("a handle the shell draws itself", () => {
  test("the shell is told the handle's look as it changes, and the page stops drawing one the shell draws", async () => {
    render(<PanelFrame />);
    await settled();
    await waitFor(() => expect(fakes.shell.callsOf("set_handle").at(-1)).toMatchObject({ pulse: false, glow: false }));
    const approval = { id: "a1", kind: "shell", risk: "high" } as unknown as Approval;
    act(() => LiveStatus.update({ approvals: [approval] }));
    await waitFor(() =>
      expect(fakes.shell.callsOf("set_handle").at(-1)).toEqual({
        colour: expect.stringMatching(/^#[0-9a-f]{6}$/i),
        pulse: true,
        animate: true,
        glow: true,
        label: "Open ZUL (Ctrl+Alt+Space)",
        tooltip: null,
      }),
    );
    expect(document.querySelector(".handle-wrap")?.className).toBe("handle-wrap");
    // A shell that draws the handle itself says so; the page then stops drawing its own.
    fakes.shell.answer("set_handle", { value: true });
    act(() => LiveStatus.update({ approvals: [] }));
    await waitFor(() => expect(document.querySelector(".handle-wrap")?.className).toBe("handle-wrap by-shell"));
  });
});
