import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import { Run, type Device, type Task } from "../../client/records";
import { checked } from "../../testing/records";
import { useViewFakes } from "../../testing/view-fakes";
import { MorePage, NO_PROFILE_TEXT } from "./MorePage";

useViewFakes();

const now = Math.floor(Date.now() / 1000);
const device = (name: string, changes: Partial<Device> = {}): Device => ({
  id: name,
  name,
  self: false,
  online: true,
  device_type: "pc",
  zul_address: null,
  last_seen: now - 3 * 3600,
  admin: false,
  ...changes,
});
const task = (state: string): Task => ({ id: state, title: state, state, executor: "engine", updated_at: now });
const run = (): Run => checked(Run, { task_id: "t", status: "running", mode: "PLAN", tool_calls: 0 });

function renderMore(pendingApprovals = 0) {
  const actions = { openOverlay: vi.fn(), openSettings: vi.fn(), closeOverlay: vi.fn() };
  render(<MorePage {...actions} pendingApprovals={pendingApprovals} />);
  return actions;
}
const figures = () => [...document.querySelectorAll(".grid4 .mini")].map((tile) => tile.textContent);
const sysRows = () =>
  [...document.querySelectorAll(".more-sys-row")].map((row) => [
    row.textContent,
    row.querySelector(".sdot")?.className,
  ]);

describe("MorePage", () => {
  test("online: the system card, two device cards with computers first, and today's figures", () => {
    LiveStatus.update({
      online: true,
      devices: [
        device("Phone A", { device_type: "phone", online: false }),
        device("DESK", { self: true, zul_address: "100.64.0.10:8765" }),
        device("Phone B", { device_type: "phone" }),
      ],
      tasks: [task("EXECUTING"), task("COMPLETED"), task("FAILED"), task("WAITING_APPROVAL")],
      runs: [run(), run(), run()],
    });
    renderMore(2);
    expect(document.querySelector(".more-sys-status")?.textContent).toBe("Online");
    expect(sysRows()).toEqual([
      ["DESK running", "sdot sdot-on"],
      ["1 of 2 phones online", "sdot sdot-on"],
      ["Encrypted, pinned link", "sdot sdot-on"],
    ]);
    const cards = [...document.querySelectorAll(".more-dev-card")].map((card) => card.textContent);
    expect(cards).toEqual(["DESK · this PCOnline100.64.0.10:8765", "Phone ASeen 3h agophone"]);
    expect(document.querySelector(".more-dev-card img")?.getAttribute("src")).toBe("art/device-pc.webp");
    expect(figures()).toEqual(["1Running", "1Completed", "2Waiting", "3Code runs"]);
    expect(screen.getByRole("button", { name: /^Approvals/ }).querySelector(".chip.s-red")?.textContent).toBe("2");
  });

  test("offline with nothing paired: grey dots, This PC offline, no phone, nothing paired, no badge", () => {
    renderMore(0);
    expect(document.querySelector(".more-sys-status")?.textContent).toBe("Offline");
    expect(sysRows().slice(0, 2)).toEqual([
      ["This PC offline", "sdot sdot-off"],
      ["No phone paired", "sdot sdot-off"],
    ]);
    expect(screen.getByText("Nothing paired yet.")).toBeTruthy();
    expect(document.querySelector(".rowbtn .chip")).toBeNull();
  });

  test("every entry leads where it says", () => {
    LiveStatus.update({ devices: [device("DESK", { self: true })] });
    const actions = renderMore(1);
    const open = (name: RegExp) => fireEvent.click(screen.getByRole("button", { name }));
    for (const [name, overlay] of [
      [/^Files/, "files"],
      [/^Approvals/, "approvals"],
      [/^Reports/, "reports"],
      [/^Activity/, "activity"],
      [/^Notifications/, "notifications"],
      [/^ZUL SYSTEM/, "devices"],
      [/^Manage/, "devices"],
      [/^DESK/, "devices"],
      [/^View all/, "reports"],
    ] as const) {
      open(name);
      expect(actions.openOverlay).toHaveBeenLastCalledWith(overlay);
    }
    expect(screen.queryByRole("status")).toBeNull();
    open(/^Profile/);
    expect(actions.closeOverlay).toHaveBeenCalledOnce();
    // Nothing else opens, so the page says why.
    expect(screen.getByRole("status").textContent).toBe(NO_PROFILE_TEXT);
    open(/^Settings Theme/);
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(actions.openSettings).toHaveBeenCalledTimes(2);
  });
});
