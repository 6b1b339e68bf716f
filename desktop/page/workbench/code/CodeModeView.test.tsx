import { describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import { platformTexts } from "../../client/platform";
import { Run } from "../../client/records";
import { respond } from "../../testing/fakes";
import { checked } from "../../testing/records";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { CodeModeView } from "./CodeModeView";
import { SUMMARY_GAP_MS } from "./use-git-summaries";
import { SLICE_LINES, SlicedText, sliceLines } from "./SlicedText";

const fakes = useViewFakes();

const WORKSPACES = [
  { id: "ws-1", name: "billing app", local_path: "/home/alex/billing" },
  { id: "ws-2", name: "notes", local_path: "/home/alex/notes" },
];
const summary = (branch: string, available = true) => ({
  available,
  branch,
  counts: { changed: 2, staged: 1, untracked: 3 },
});

function serveWorkspaces(): void {
  fakes.cp.on("GET /api/workspaces", WORKSPACES);
  fakes.cp.on("GET /api/workspaces/ws-1/git?summary=true", summary("main"));
  fakes.cp.on("GET /api/workspaces/ws-2/git?summary=true", summary("old", false));
}

const run = (id: string, status: string, changes: Record<string, unknown> = {}) =>
  checked(Run, { run_id: id, task_id: `t-${id}`, status, mode: "PLAN", ...changes });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const card = (id: string) => document.querySelector(`[data-workspace="${id}"]`) as HTMLElement;

describe("CodeModeView", () => {
  test("lists workspaces with their summaries and selects the first one", async () => {
    serveWorkspaces();
    render(<CodeModeView />);
    await waitFor(() => expect(card("ws-1").textContent).toContain("2 changed · 1 staged · 3 untracked"));
    expect(card("ws-1").getAttribute("aria-pressed")).toBe("true");
    expect(card("ws-1").textContent).toContain("main");
    // Not a repository that could be read: its branch, no counts.
    await waitFor(() => expect(card("ws-2").textContent).toContain("old"));
    expect(card("ws-2").textContent).not.toContain("changed");
    expect(screen.getByPlaceholderText("Ask Claude about billing app…")).toBeTruthy();
    expect(screen.getByText("No Claude runs this session.")).toBeTruthy();
  });

  test("with no workspaces: the add hint, no action card, and still the runs", async () => {
    fakes.cp.on("GET /api/workspaces", []);
    render(<CodeModeView />);
    await screen.findByText(/No projects yet\. Add one:/);
    expect(screen.getByText(platformTexts("linux").addWorkspace).className).toBe("mono");
    expect(screen.queryByRole("button", { name: "Show diff" })).toBeNull();
    expect(screen.getByText("Claude runs")).toBeTruthy();
  });

  test("a failed list read shows its error, not the add hint, and is read again on the next event or Retry", async () => {
    let answer: unknown = respond(503, { detail: "workspaces are busy" });
    fakes.cp.on("GET /api/workspaces", () => answer);
    render(<CodeModeView />);
    await screen.findByText("The projects could not be read: workspaces are busy");
    expect(screen.queryByText(/No projects yet/)).toBeNull();
    act(() => LiveStatus.update({ tick: LiveStatus.snapshot.tick + 1 }));
    await waitFor(() => expect(fakes.cp.seen("GET /api/workspaces")).toHaveLength(2));
    await screen.findByText("The projects could not be read: workspaces are busy");
    answer = WORKSPACES;
    fireEvent.click(button("Retry"));
    await waitFor(() => expect(card("ws-1")).toBeTruthy());
    expect(document.querySelector(".err")).toBeNull();
    // Once read, the list is not read again on events.
    act(() => LiveStatus.update({ tick: LiveStatus.snapshot.tick + 1 }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(fakes.cp.seen("GET /api/workspaces")).toHaveLength(3);
  });

  test("summaries are read again on each stream tick, and not at all once the view is gone", async () => {
    // Fake clocks so the gap between reads passes on demand; the reads themselves stay real promises.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    try {
      serveWorkspaces();
      const { unmount } = render(<CodeModeView />);
      const key = "GET /api/workspaces/ws-1/git?summary=true";
      await vi.waitFor(() => expect(fakes.cp.seen(key)).toHaveLength(1));

      // A tick right after a read waits for the gap, then reads.
      act(() => LiveStatus.update({ tick: LiveStatus.snapshot.tick + 1 }));
      await vi.advanceTimersByTimeAsync(0);
      expect(fakes.cp.seen(key)).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(SUMMARY_GAP_MS);
      expect(fakes.cp.seen(key)).toHaveLength(2);

      // The next tick's read waits on the gap timer; the view goes away before it fires.
      act(() => LiveStatus.update({ tick: LiveStatus.snapshot.tick + 1 }));
      unmount();
      await vi.advanceTimersByTimeAsync(SUMMARY_GAP_MS);
      act(() => LiveStatus.update({ tick: LiveStatus.snapshot.tick + 1 }));
      await vi.advanceTimersByTimeAsync(SUMMARY_GAP_MS);
      expect(fakes.cp.seen(key)).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  test("the diff and undo points: read, shown as text, kept or hidden on a switch", async () => {
    serveWorkspaces();
    fakes.cp.on("GET /api/workspaces/ws-1/git/diff", { diff: "<b>not bold</b>\n+added" });
    fakes.cp.on("GET /api/workspaces/ws-2/git/diff", { diff: "" });
    fakes.cp.on("GET /api/checkpoints?workspace=billing%20app", {
      checkpoints: [{ id: "cp 1", at: 1_700_000_000, note: "before editing" }],
    });
    fakes.cp.on("POST /api/checkpoints/restore", { status: "pending_approval", approval_id: "a1" });
    render(<CodeModeView />);
    await screen.findByPlaceholderText("Ask Claude about billing app…");

    fireEvent.click(button("Show diff"));
    await screen.findByText("Done.");
    const diff = screen.getByRole("region", { name: "Unstaged diff" });
    expect(diff.textContent).toBe("<b>not bold</b>\n+added");
    expect(diff.querySelector("b")).toBeNull();

    fireEvent.click(button("Undo points"));
    await screen.findByText("Snapshots taken before ZUL changed anything in billing app");
    fireEvent.click(button("Restore…"));
    await screen.findByText("Waiting for your approval (banner above).");
    expect(sentBody(fakes.cp, "POST /api/checkpoints/restore")).toEqual({
      project: "billing app",
      checkpoint_id: "cp 1",
    });

    fireEvent.click(card("ws-2"));
    expect(screen.queryByText(/Snapshots taken/)).toBeNull();
    expect(screen.getByRole("region", { name: "Unstaged diff" }).textContent).toBe("<b>not bold</b>\n+added");
    fireEvent.click(button("Show diff"));
    await screen.findByText("(no unstaged changes)");
  });

  test("undo points that arrive after a switch to another workspace are not shown under it", async () => {
    serveWorkspaces();
    let answer: (value: unknown) => void = () => undefined;
    fakes.cp.on("GET /api/checkpoints?workspace=billing%20app", () => new Promise((resolve) => (answer = resolve)));
    render(<CodeModeView />);
    await screen.findByPlaceholderText("Ask Claude about billing app…");
    fireEvent.click(button("Undo points"));
    await waitFor(() => expect(fakes.cp.seen("GET /api/checkpoints?workspace=billing%20app")).toHaveLength(1));
    fireEvent.click(card("ws-2"));
    answer({ checkpoints: [{ id: "cp", at: 1_700_000_000, note: "before editing" }] });
    await screen.findByText("Done.");
    expect(screen.queryByText(/Snapshots taken/)).toBeNull();
    expect(screen.queryByText("before editing")).toBeNull();
  });

  test("Ask Claude: blank prompts are refused, the prompt goes as typed, failures show their text", async () => {
    serveWorkspaces();
    fakes.cp.on("POST /api/claude/tasks", { status: "pending_approval" });
    render(<CodeModeView />);
    const prompt = await screen.findByPlaceholderText("Ask Claude about billing app…");
    fireEvent.input(prompt, { target: { value: "   " } });
    expect(button("Ask Claude").disabled).toBe(true);
    fireEvent.input(prompt, { target: { value: "  Add tests  " } });
    fireEvent.change(screen.getByRole("combobox", { name: "Task mode" }), { target: { value: "IMPLEMENT" } });
    expect(screen.getByText("IMPLEMENT edits files and needs your approval first.")).toBeTruthy();
    fireEvent.click(button("Ask Claude"));
    await screen.findByText("Waiting for your approval (banner above).");
    expect(sentBody(fakes.cp, "POST /api/claude/tasks")).toEqual({
      workspace: "ws-1",
      prompt: "  Add tests  ",
      mode: "IMPLEMENT",
    });
    expect((prompt as HTMLTextAreaElement).value).toBe("  Add tests  ");

    fakes.cp.on("POST /api/vscode/open", respond(500, { detail: "VS Code is not installed" }));
    fireEvent.click(button("Open in VS Code"));
    await screen.findByText("VS Code is not installed");
  });

  test("runs: newest six on top, chips by status, Stop only while active", async () => {
    fakes.cp.on("GET /api/workspaces", []);
    fakes.cp.on("POST /api/claude/runs/r8/stop", "");
    const runs = [1, 2, 3, 4, 5, 6, 7].map((n) => run(`r${n}`, "completed", { result: `result ${n}` }));
    runs.push(
      run("r8", "running", {
        current_activity: "Editing files",
        files_modified: ["src/a.ts"],
        files_inspected: 4,
        tool_calls: 9,
      }),
    );
    LiveStatus.update({ runs });
    render(<CodeModeView />);
    const cards = [...document.querySelectorAll("[data-run]")].map((each) => each.getAttribute("data-run"));
    expect(cards).toEqual(["r8", "r7", "r6", "r5", "r4", "r3"]);
    const newest = document.querySelector('[data-run="r8"]') as HTMLElement;
    expect(newest.querySelector(".chip")?.className).toBe("chip s-violet");
    expect(newest.textContent).toContain("inspected 4 · modified 1 · tools 9");
    expect(newest.textContent).toContain("Editing files");
    expect(screen.getAllByRole("button", { name: "Stop" })).toHaveLength(1);
    fireEvent.click(button("Stop"));
    // An empty answer is done too.
    await screen.findByText("Done.");
    expect(fakes.cp.seen("POST /api/claude/runs/r8/stop")[0]?.body).toBeUndefined();

    act(() => LiveStatus.update({ runs: [run("s", "starting", { current_activity: "Queued" }), run("f", "failed")] }));
    const starting = document.querySelector('[data-run="s"]') as HTMLElement;
    expect(starting.querySelector(".chip")?.className).toBe("chip s-red");
    expect(starting.textContent).not.toContain("Queued");
    expect(starting.querySelector("button")?.textContent).toBe("Stop");
    expect(document.querySelector('[data-run="f"] button')).toBeNull();
  });
});

describe("SlicedText", () => {
  test("a long text shows its first slice at once and the rest in later tasks, complete and in order", async () => {
    const text = Array.from({ length: 5000 }, (_, n) => `+line ${n}`).join("\n");
    render(<SlicedText text={text} label="Diff" />);
    const box = screen.getByRole("region", { name: "Diff" });
    expect(box.children).toHaveLength(1);
    expect(box.getAttribute("data-complete")).toBe("false");
    await waitFor(() => expect(box.getAttribute("data-complete")).toBe("true"));
    expect(box.children).toHaveLength(5000 / SLICE_LINES);
    expect([...box.children].map((slice) => slice.textContent).join("\n")).toBe(text);
  });
});

describe("sliceLines", () => {
  test.each([
    ["one slice", "a\nb", 3, ["a\nb"]],
    ["cut at whole lines", "1\n2\n3\n4\n5", 2, ["1\n2", "3\n4", "5"]],
    ["an empty last line survives", "1\n2\n", 2, ["1\n2", "\n"]],
    ["empty text", "", 2, ["\n"]],
  ])("%s", (_name, text, size, slices) => {
    expect(sliceLines(text, size)).toEqual(slices);
  });
});
