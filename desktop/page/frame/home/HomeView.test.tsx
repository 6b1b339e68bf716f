import { afterEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import { Device, EngineState, Run, type Task } from "../../client/records";
import { checked } from "../../testing/records";
import { useViewFakes } from "../../testing/view-fakes";
import { HomeView, HOUR_CHECK_MS } from "./HomeView";

const fakes = useViewFakes();
afterEach(() => vi.useRealTimers());

const now = Math.floor(Date.now() / 1000);
const task = (id: string, state: string, changes: Partial<Task> = {}): Task => ({
  id,
  title: `Task ${id}`,
  state,
  executor: "engine",
  updated_at: now - 120,
  ...changes,
});
const device = (id: string, device_type: string, online: boolean): Device =>
  checked(Device, { id, name: id, self: false, online, device_type, last_seen: now, admin: false });

function renderHome() {
  const actions = { openMode: vi.fn(), openOverlay: vi.fn(), switchPlace: vi.fn() };
  const view = render(<HomeView {...actions} />);
  return { ...actions, ...view };
}

describe("HomeView", () => {
  test("greets by name, shows who is online and Chrome, and counts", async () => {
    fakes.cp.on("GET /api/system/health", { user: "Ada" });
    fakes.cp.on("GET /api/browser/context", { running: true });
    const engine = checked(EngineState, {
      model: "m",
      model_reachable: true,
      paused: false,
      skills: {
        skills: [
          { name: "a", state: "active" },
          { name: "b", state: "archived" },
          { name: "c", state: "active" },
        ],
      },
      tools: [1, 2, 3, 4],
    });
    LiveStatus.update({
      online: true,
      engine,
      devices: [device("pc", "windows", true), device("phone", "phone", false), device("lap", "mac", false)],
      tasks: [task("1", "EXECUTING"), task("2", "COMPLETED")],
    });
    renderHome();
    await screen.findByText(/, Ada$/);
    expect(screen.getByText("Let’s make today productive.")).toBeTruthy();
    await screen.findByText("Chrome Active");
    expect(screen.getByText("PC Online").querySelector(".sdot.sdot-on")).toBeTruthy();
    expect(screen.getByText("Phone Offline").querySelector(".sdot.sdot-off")).toBeTruthy();
    expect(screen.getByText("(1 active)").className).toBe("home-stat-s home-stat-ok");
    expect(screen.getByText("(1 online)")).toBeTruthy();
    expect(screen.getByText("(4 tools)").className).toBe("home-stat-s");
    const stats = [...document.querySelectorAll(".home-stat .stat-n")].map((n) => n.textContent);
    expect(stats).toEqual(["2", "3", "2"]);
  });

  test("offline and without a name: no comma, both pills offline, zero skills and tools", () => {
    fakes.cp.on("GET /api/system/health", {});
    renderHome();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toMatch(/^Good (morning|afternoon|evening)$/);
    expect(screen.getByText("Not connected to the control plane.")).toBeTruthy();
    expect(screen.getByText("PC Offline")).toBeTruthy();
    expect(screen.getByText("Phone Offline")).toBeTruthy();
    expect(screen.getByText("(0 tools)")).toBeTruthy();
    expect(screen.getByText("Nothing running")).toBeTruthy();
    expect(screen.getByText("Nothing yet.")).toBeTruthy();
    expect(screen.queryByText("Chrome Active")).toBeNull();
  });

  test("when the control plane goes down, the cached devices and browser answer no longer read as up", async () => {
    fakes.cp.on("GET /api/browser/context", { running: true });
    LiveStatus.update({ online: true, devices: [device("pc", "windows", true), device("phone", "phone", true)] });
    renderHome();
    await screen.findByText("Chrome Active");
    expect(screen.getByText("PC Online")).toBeTruthy();
    act(() => LiveStatus.update({ online: false }));
    expect(screen.getByText("PC Offline")).toBeTruthy();
    expect(screen.getByText("Phone Offline")).toBeTruthy();
    expect(screen.queryByText("Chrome Active")).toBeNull();
  });

  test("the run card follows the task that matters: waiting on you, then the working one with its run", () => {
    LiveStatus.update({ tasks: [task("w", "WAITING_APPROVAL", { title: "Send the invoice" })] });
    renderHome();
    const card = (): HTMLElement => document.querySelector(".home-run-card") as HTMLElement;
    expect(card().textContent).toContain("Send the invoice");
    expect(card().querySelector(".sdot.sdot-away")).toBeTruthy();
    expect(card().textContent).toContain("Waiting on you");
    expect(card().textContent).toContain("waiting approval");

    act(() =>
      LiveStatus.update({
        tasks: [
          task("w", "WAITING_APPROVAL"),
          task("c", "EXECUTING", { executor: "browser", title: "Claude, tidy the repo" }),
        ],
        runs: [checked(Run, { task_id: "c", status: "running", mode: "agent", current_activity: "", tool_calls: 7 })],
      }),
    );
    expect(card().textContent).toContain("agent · 7 tool calls");
    expect(card().querySelector(".sdot.sdot-busy")).toBeTruthy();
    expect(card().textContent).toContain("Processing");
    expect(card().textContent).toContain("2m ago");
    const tile = card().querySelector(".tile") as HTMLElement;
    expect(tile.className).toBe("tile round sky");
    expect(tile.querySelector("img")?.getAttribute("src")).toBe("logos/claude.svg");
  });

  test("lists six recent tasks with their state text", () => {
    LiveStatus.update({ tasks: Array.from({ length: 9 }, (_, i) => task(String(i), "WAITING_APPROVAL")) });
    renderHome();
    const rows = document.querySelectorAll("[data-recent]");
    expect(rows).toHaveLength(6);
    expect(rows[0]?.textContent).toBe("Task 0waiting approval");
  });

  test("every tile and link goes where it says", () => {
    const { openMode, openOverlay, switchPlace } = renderHome();
    const click = (name: string | RegExp): void => void fireEvent.click(screen.getByRole("button", { name }));
    click(/Tasks/);
    click(/Devices/);
    click(/Skills/);
    click("View all ›");
    click("Activity ›");
    click("More");
    for (const caption of ["Chat", "Voice", "New task", "Open code", "Web", "Automate"]) click(caption);
    expect(openOverlay.mock.calls.map((c) => c[0])).toEqual(["activity", "devices", "activity", "activity"]);
    expect(openMode.mock.calls.map((c) => c[0])).toEqual(["Mind", "Chat", "Voice", "Code", "Web"]);
    expect(switchPlace.mock.calls.map((c) => c[0])).toEqual(["more", "work", "work"]);
  });

  test("the greeting turns at noon within the half-minute check, or at once when the page shows again", () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(new Date(2026, 11, 14, 11, 59, 50));
    renderHome();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Good morning");
    act(() => void vi.advanceTimersByTime(HOUR_CHECK_MS));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Good afternoon");
    vi.setSystemTime(new Date(2026, 11, 14, 18, 0, 0));
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Good evening");
  });
});
