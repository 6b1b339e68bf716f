import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import { EngineState, type ScheduledJob } from "../../client/records";
import { checked } from "../../testing/records";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { SchedulePicker } from "./SchedulePicker";
import { SchedulesSection } from "./SchedulesSection";
import { WorkView } from "./WorkView";

const fakes = useViewFakes();
const button = (name: string | RegExp): HTMLButtonElement => screen.getByRole("button", { name }) as HTMLButtonElement;
const engine = (changes: Record<string, unknown>): EngineState =>
  checked(EngineState, { model: "m", model_reachable: true, paused: false, reason: "", ...changes });

describe("SchedulePicker", () => {
  test("reports the daily default at once, then every change, with the summary under it", () => {
    const onChange = vi.fn();
    render(<SchedulePicker value="" onChange={onChange} />);
    expect(onChange).toHaveBeenLastCalledWith("every day at 09:00");
    expect(button("Every day").getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(button("Weekly"));
    fireEvent.change(screen.getByLabelText("Day"), { target: { value: "friday" } });
    fireEvent.input(screen.getByLabelText("At"), { target: { value: "07:30" } });
    expect(onChange).toHaveBeenLastCalledWith("every friday at 07:30");
    expect(screen.getByText("Every friday at 07:30.")).toBeTruthy();
    expect([...(screen.getByLabelText("Day") as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      "Sun",
      "Mon",
      "Tue",
      "Wed",
      "Thu",
      "Fri",
      "Sat",
    ]);

    fireEvent.click(button("Every…"));
    fireEvent.input(screen.getByLabelText("Every"), { target: { value: "" } });
    expect(onChange).toHaveBeenLastCalledWith("every  hours");

    fireEvent.click(button("Cron"));
    fireEvent.input(screen.getByLabelText("Expression"), { target: { value: "" } });
    expect(onChange).toHaveBeenLastCalledWith("");
    expect(screen.getByText("Five fields: minute hour day month weekday.")).toBeTruthy();
  });
});

describe("SchedulesSection", () => {
  const job = (changes: Partial<ScheduledJob>): ScheduledJob => ({
    id: "j1",
    name: "Morning summary",
    prompt: "Summarise my mail",
    schedule: "every day at 07:00",
    state: "active",
    next_run: Math.floor(Date.now() / 1000) + 3600,
    ...changes,
  });

  test("schedules a weekly job and lists it; pause, resume and remove each reload the list", async () => {
    const { cp } = fakes;
    let jobs: ScheduledJob[] = [];
    cp.on("GET /api/cron", () => ({ jobs }));
    cp.on("POST /api/cron", () => {
      jobs = [job({ schedule: "every friday at 07:30" })];
      return { id: "j1" };
    });
    render(<SchedulesSection />);
    await screen.findByText("Nothing scheduled yet.");
    fireEvent.click(button("Add schedule"));
    expect(button("Schedule it").disabled).toBe(true);
    fireEvent.input(screen.getByPlaceholderText("Morning summary"), { target: { value: "Morning summary" } });
    fireEvent.input(screen.getByPlaceholderText("Written as if you had just asked for it"), {
      target: { value: "Summarise my mail" },
    });
    fireEvent.click(button("Weekly"));
    fireEvent.change(screen.getByLabelText("Day"), { target: { value: "friday" } });
    fireEvent.input(screen.getByLabelText("At"), { target: { value: "07:30" } });
    fireEvent.click(button("Schedule it"));
    await screen.findByText(/^every friday at 07:30 · next /);
    expect(sentBody(cp, "POST /api/cron")).toEqual({
      name: "Morning summary",
      schedule: "every friday at 07:30",
      prompt: "Summarise my mail",
    });
    expect(button("Add schedule")).toBeTruthy();
    expect(screen.getByText("Morning summary").getAttribute("title")).toBe("Summarise my mail");

    cp.on("POST /api/cron/j1/pause", () => {
      jobs = [job({ state: "paused" })];
      return null;
    });
    fireEvent.click(button("pause"));
    await screen.findByText("every day at 07:00 · paused");
    expect(document.querySelector("[data-job] .dot")?.className).toBe("dot b-idle");
    cp.on("POST /api/cron/j1/resume", () => {
      jobs = [job({})];
      return null;
    });
    fireEvent.click(button("resume"));
    await screen.findByRole("button", { name: "pause" });
    cp.on("DELETE /api/cron/j1", () => {
      jobs = [];
      return null;
    });
    fireEvent.click(button("remove"));
    await screen.findByText("Nothing scheduled yet.");
  });

  test("with the control plane down, the list stays and adding shows why; closing keeps name and prompt", async () => {
    const { cp } = fakes;
    cp.on("GET /api/cron", { jobs: [job({})] });
    render(<SchedulesSection />);
    await screen.findByText("Morning summary");
    cp.setDown(true);
    fireEvent.click(button("Add schedule"));
    fireEvent.input(screen.getByPlaceholderText("Morning summary"), { target: { value: "Later" } });
    fireEvent.input(screen.getByPlaceholderText("Written as if you had just asked for it"), {
      target: { value: "Do it" },
    });
    fireEvent.click(button("Schedule it"));
    await screen.findByText("ZUL control plane is not running (start .tools/start-zul.sh)");
    expect(screen.getByText("Morning summary")).toBeTruthy();
    fireEvent.click(button("Cancel"));
    fireEvent.click(button("Add schedule"));
    expect((screen.getByPlaceholderText("Morning summary") as HTMLInputElement).value).toBe("Later");
    expect(button("Schedule it").disabled).toBe(false);
  });
});

describe("WorkView", () => {
  test.each<[string, boolean, EngineState | null, string, string]>([
    ["ready", true, engine({}), "ZUL is ready", "What should I work on?"],
    [
      "paused",
      true,
      engine({ paused: true, reason: "paused from the panel" }),
      "ZUL is paused",
      "paused from the panel",
    ],
    ["model down", true, engine({ model_reachable: false }), "ZUL is offline", "Waiting for the local model."],
    ["offline", false, null, "ZUL is offline", "Waiting for the local model."],
  ])("%s", async (_name, online, eng, title, line) => {
    fakes.cp.on("GET /api/cron", { jobs: [] });
    fakes.cp.on("GET /api/skills", { skills: [] });
    LiveStatus.update({ online, engine: eng });
    const openMode = vi.fn();
    render(<WorkView openMode={openMode} />);
    expect(document.querySelector(".work-ready-t")?.textContent).toBe(title);
    expect(document.querySelector(".work-ready-t .sdot")?.className).toBe(
      title === "ZUL is ready" ? "sdot sdot-on" : "sdot sdot-off",
    );
    expect(screen.getByText(line)).toBeTruthy();
    fireEvent.click(button(/Start a task/));
    fireEvent.click(button("New task"));
    fireEvent.click(button(/^Code/));
    fireEvent.click(button(/^Web/));
    expect(openMode.mock.calls.map((c) => c[0])).toEqual(["Chat", "Chat", "Code", "Web"]);
    await waitFor(() => expect(fakes.cp.seen("GET /api/cron")).toHaveLength(1));
  });

  test("the Automation tile counts active skills and scrolls to them", () => {
    fakes.cp.on("GET /api/cron", { jobs: [] });
    LiveStatus.update({
      engine: engine({
        skills: {
          skills: [
            { name: "a", state: "active" },
            { name: "b", state: "draft" },
          ],
        },
      }),
    });
    render(<WorkView openMode={() => undefined} />);
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.id);
    };
    fireEvent.click(button(/Automation/));
    fireEvent.click(button(/^Schedule/));
    expect(screen.getByText("1 skills")).toBeTruthy();
    expect(scrolled).toEqual(["work-skills", "work-schedules"]);
  });
});
