import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus, type LiveSnapshot } from "../client/live-status";
import { EngineState } from "../client/records";
import { checked } from "../testing/records";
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

  test("a failing Resume leaves the paused strip and reports nothing", async () => {
    fakes.cp.on("POST /api/engine/resume", { status: 500, body: { detail: "engine busy" } });
    await openPanel();
    act(() => LiveStatus.update({ online: true, engine: engine({ paused: true }) }));
    fireEvent.click(await screen.findByRole("button", { name: "Resume" }));
    await waitFor(() => expect(fakes.cp.seen("POST /api/engine/resume")).toHaveLength(1));
    expect(strips()).toEqual(["ZUL is paused. New work will not start.Resume"]);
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
  fireEvent.click(screen.getByRole("button", { name: "Decline" }));
  await waitFor(() => expect(fakes.cp.seen("POST /api/remote/s1/decide")).toHaveLength(1));
  fireEvent.click(screen.getByRole("button", { name: "Collapse" }));
  await act(async () => answerLate(pending));
  await waitFor(() => expect(fakes.cp.seen("GET /api/remote")).toHaveLength(3));
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  expect(screen.getByRole("button", { name: "Open ZUL (Ctrl+Alt+Space)" })).toBeTruthy();
});
