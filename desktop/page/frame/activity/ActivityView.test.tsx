import { describe, expect, test } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import type { EventRecord, Task } from "../../client/records";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { ActivityView } from "./ActivityView";
import { ReportsView } from "./ReportsView";

const fakes = useViewFakes();
const now = Math.floor(Date.now() / 1000);
const task = (i: number, state = "EXECUTING"): Task => ({
  id: `t${i}`,
  title: `Task ${i}`,
  state,
  executor: "engine",
  updated_at: now - 5,
});
const event = (seq: number): EventRecord => ({ seq, type: `kind.${seq}`, ts: now, payload: {} });

describe("ActivityView", () => {
  test("lists the first 50 of 120 tasks and the newest 60 events, newest first", () => {
    LiveStatus.update({
      tasks: Array.from({ length: 120 }, (_, i) => task(i)),
      log: Array.from({ length: 400 }, (_, i) => event(i + 101)),
    });
    const { container } = render(<ActivityView />);
    const rows = container.querySelectorAll("[data-task]");
    expect(rows).toHaveLength(50);
    expect(rows[0]?.textContent).toContain("Task 0");
    const events = [...container.querySelectorAll(".act-ev")].map((e) => e.lastElementChild?.textContent);
    expect(events).toHaveLength(60);
    expect(events[0]).toBe("kind.500");
    expect(events[59]).toBe("kind.441");
  });

  test("after a control-plane restart repeats sequence numbers, every record keeps its own row", () => {
    const before = [event(1), event(2)];
    LiveStatus.update({ log: before });
    const { container } = render(<ActivityView />);
    const restarted = { seq: 1, type: "after.restart", ts: now, payload: {} };
    act(() => LiveStatus.update({ log: [...before, restarted] }));
    const events = [...container.querySelectorAll(".act-ev")].map((e) => e.lastElementChild?.textContent);
    expect(events).toEqual(["after.restart", "kind.2", "kind.1"]);
  });

  test("a task waiting for approval has a red dot and chip reading WAITING APPROVAL", () => {
    LiveStatus.update({ tasks: [task(1, "WAITING_APPROVAL"), task(2, "CANCELLED")] });
    const { container } = render(<ActivityView />);
    const chip = screen.getByText("WAITING APPROVAL");
    expect(chip.className).toBe("chip s-red");
    expect(container.querySelector("[data-task=t1] .dot")?.className).toBe("dot b-red");
    expect(screen.getByText("CANCELLED").className).toBe("chip s-idle");
  });

  test("nothing yet, then a new event appears at the top as it arrives", () => {
    render(<ActivityView />);
    expect(screen.getByText("Nothing has run yet.")).toBeTruthy();
    act(() => LiveStatus.update({ log: [event(1), event(2)] }));
    expect(document.querySelector(".act-ev .mono.ellipsis")?.textContent).toBe("kind.2");
  });
});

describe("ReportsView", () => {
  test("fetches the chosen period, reads it aloud, and keeps it when a later request fails", async () => {
    const { cp } = fakes;
    cp.on("GET /api/reports?period=week", { text: "Week in review\n- 3 tasks" });
    cp.on("POST /api/voice/speak", null);
    render(<ReportsView />);
    const readAloud = screen.getByText("Read aloud") as HTMLButtonElement;
    expect(readAloud.disabled).toBe(true);
    expect(screen.getByText("Pick a period and press Report.")).toBeTruthy();

    fireEvent.change(screen.getByLabelText("Period"), { target: { value: "week" } });
    expect(cp.requests).toHaveLength(0);
    fireEvent.click(screen.getByText("Report"));
    expect(screen.getByText("Writing…")).toBeTruthy();
    await waitFor(() => expect(document.querySelector("pre.out")?.textContent).toBe("Week in review\n- 3 tasks"));

    fireEvent.click(readAloud);
    await waitFor(() => expect(cp.seen("POST /api/voice/speak")).toHaveLength(1));
    expect(sentBody(cp, "POST /api/voice/speak")).toEqual({ text: "Week in review\n- 3 tasks" });

    cp.on("GET /api/reports?period=week", respond(500, { detail: "the model is asleep" }));
    fireEvent.click(screen.getByText("Report"));
    await screen.findByText("the model is asleep");
    expect(document.querySelector("pre.out")?.textContent).toBe("Week in review\n- 3 tasks");
  });
});
