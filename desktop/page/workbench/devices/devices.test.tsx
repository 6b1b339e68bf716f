import { afterEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { request } from "../../client/api";
import { LiveStatus } from "../../client/live-status";
import type { Device } from "../../client/records";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { DevicesButton } from "./DevicesButton";
import { DevicesSheet } from "./DevicesSheet";

const fakes = useViewFakes();
afterEach(() => vi.restoreAllMocks());

const now = Math.floor(Date.now() / 1000);
const device = (name: string, changes: Partial<Device> = {}): Device => ({
  id: `dev-${name.toLowerCase().replace(/\W/g, "")}`,
  name,
  self: false,
  online: true,
  device_type: "laptop",
  zul_address: `${name}.zul:8765`,
  last_seen: now - 300,
  admin: false,
  ...changes,
});
const DESK = device("DESK", { self: true, device_type: "pc", online: false });
const LAPTOP = device("LAPTOP");
const OLD = device("OLD-PC", { online: false });
const PHONE = device("Pixel", { device_type: "phone", zul_address: null });
const ADMIN = device("Alex’s iPhone", { device_type: "phone", admin: true, zul_address: null });

function openSheet(devices: Device[] = [DESK, LAPTOP, OLD, PHONE, ADMIN], sync: unknown = { available: false }) {
  fakes.cp.on("GET /api/devices/log?limit=80", []);
  fakes.cp.on("GET /api/syncthing", sync);
  fakes.cp.on("GET /api/system/health", { role: "hub" });
  fakes.cp.on("GET /api/devices", devices);
  fakes.cp.on("GET /api/engine", { model: "m", model_reachable: true, paused: false });
  LiveStatus.update({ devices });
  const onClose = vi.fn();
  render(<DevicesSheet onClose={onClose} />);
  return { onClose };
}
const row = (name: string) => screen.getByRole("menuitemradio", { name: new RegExp(name) });

describe("the device list", () => {
  test("counts every device, phones included, without enforcing five", () => {
    openSheet([DESK, LAPTOP, OLD, PHONE, ADMIN, device("SIXTH")]);
    expect(screen.getByRole("heading", { name: "Devices · 6 of 5" })).toBeTruthy();
  });

  test("phones and offline computers cannot act; this PC can even offline; this PC has no remove control", () => {
    openSheet();
    expect(row("Pixel").hasAttribute("disabled")).toBe(true);
    expect(row("Pixel").title).toBe("Phones are listed; work runs on computers");
    expect(row("OLD-PC").hasAttribute("disabled")).toBe(true);
    expect(row("OLD-PC").textContent).toContain("OLD-PC.zul:8765 · laptop · last seen 5m ago");
    expect(row("DESK").hasAttribute("disabled")).toBe(false);
    expect(row("DESK").textContent).toContain("DESK · this PC");
    expect(row("LAPTOP").title).toBe("Run actions on LAPTOP");
    expect(row("Alex’s iPhone").querySelector(".dev-admin-tag")?.textContent).toBe("Admin");
    expect(row("Pixel").textContent).toContain("— · phone");
    const removers = screen.getAllByRole("menuitem", { name: /^Remove / }).map((b) => b.getAttribute("aria-label"));
    expect(removers).toEqual(["Remove LAPTOP", "Remove OLD-PC", "Remove Pixel", "Remove Alex’s iPhone"]);
  });

  test("the rows are a menu of choices: Up and Down skip what cannot act, Home and End, Enter chooses", async () => {
    openSheet();
    const menu = screen.getByRole("menu", { name: "Acting computer" });
    expect(within(menu).getAllByRole("menuitemradio")).toHaveLength(5);
    row("DESK").focus();
    const press = (key: string) => fireEvent.keyDown(document.activeElement as HTMLElement, { key });
    const focused = () => document.activeElement?.getAttribute("title");
    press("ArrowDown");
    expect(focused()).toBe("Run actions on LAPTOP");
    press("ArrowDown"); // past the offline computer and both phones, round to the top
    expect(focused()).toBe("Run actions on DESK");
    press("ArrowUp");
    expect(focused()).toBe("Run actions on LAPTOP");
    press("Home");
    expect(focused()).toBe("Run actions on DESK");
    press("End");
    expect(focused()).toBe("Run actions on LAPTOP");
    fireEvent.click(document.activeElement as HTMLElement);
    expect(row("LAPTOP").getAttribute("aria-checked")).toBe("true");
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  });

  test("choosing a computer makes it act: checked row, the header's tooltip, and the target on requests", async () => {
    openSheet();
    render(<DevicesButton onOpen={() => undefined} />);
    const button = screen.getByRole("button", { name: "Devices" });
    expect(button.title).toBe("Acting on DESK (DESK.zul:8765) — devices and pairing");
    expect(row("DESK").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(row("LAPTOP"));
    expect(row("LAPTOP").getAttribute("aria-checked")).toBe("true");
    expect(row("LAPTOP").className).toBe("switcher-item switcher-item-on");
    expect(button.title).toBe("Acting on LAPTOP (LAPTOP.zul:8765) — devices and pairing");
    fakes.cp.on("GET /api/tasks", []);
    await request("GET", "/api/tasks");
    expect(fakes.cp.seen("GET /api/tasks")[0]?.headers["x-zul-target"]).toBe("LAPTOP");
    fireEvent.click(row("DESK"));
    expect(LiveStatus.snapshot.target).toBe("");
  });

  test("a computer named with characters a header cannot carry is chosen and requests still go out", async () => {
    openSheet([DESK, device("Anna’s laptop")]);
    fireEvent.click(row("Anna’s laptop"));
    fakes.cp.on("GET /api/tasks", []);
    await expect(request("GET", "/api/tasks")).resolves.toEqual([]);
    expect(fakes.cp.seen("GET /api/tasks")[0]?.headers["x-zul-target"]).toBe("UTF-8''Anna%E2%80%99s%20laptop");
  });

  test("a click on a disabled phone row changes nothing", () => {
    openSheet();
    fireEvent.click(row("Pixel"));
    expect(LiveStatus.snapshot.target).toBe("");
  });

  test("Escape and the close button close the sheet", () => {
    const { onClose } = openSheet();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Close devices" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("removing a device", () => {
  test("the admin phone is asked about as lost and sent with lost: true; the list is re-read", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    openSheet();
    fakes.cp.on("POST /api/devices/dev-alexsiphone/revoke", { ok: true });
    fireEvent.click(screen.getByRole("menuitem", { name: "Remove Alex’s iPhone" }));
    expect(confirm.mock.calls[0]?.[0]).toContain("is the admin phone. It can only be unlinked from itself.");
    await waitFor(() => expect(fakes.cp.seen("GET /api/devices")).toHaveLength(1));
    expect(sentBody(fakes.cp, "POST /api/devices/dev-alexsiphone/revoke")).toEqual({ lost: true });
    expect(LiveStatus.snapshot.target).toBe("");
  });

  test("any other device goes with no body; removing does not choose the row", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    openSheet();
    fakes.cp.on("POST /api/devices/dev-laptop/revoke", { ok: true });
    fireEvent.click(screen.getByRole("menuitem", { name: "Remove LAPTOP" }));
    await waitFor(() => expect(fakes.cp.seen("POST /api/devices/dev-laptop/revoke")).toHaveLength(1));
    expect(fakes.cp.seen("POST /api/devices/dev-laptop/revoke")[0]?.body).toBeUndefined();
    expect(LiveStatus.snapshot.target).toBe("");
  });

  test("declining sends nothing; a failure is reported in an alert", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    openSheet();
    fireEvent.click(screen.getByRole("menuitem", { name: "Remove Pixel" }));
    expect(fakes.cp.seen("POST /api/devices/dev-pixel/revoke")).toHaveLength(0);
    confirm.mockReturnValue(true);
    fakes.cp.on("POST /api/devices/dev-pixel/revoke", {
      status: 409,
      body: { detail: { detail: "Busy", next_step: "Later" } },
    });
    fireEvent.click(screen.getByRole("menuitem", { name: "Remove Pixel" }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith("Busy — Later"));
    expect(confirm.mock.calls[0]?.[0]).toBe("Remove Pixel (dev-pixel)? It will need a new QR code to come back.");
  });
});

describe("handing the work over", () => {
  test("with no other online computer and no message the row takes no space", () => {
    openSheet([DESK, OLD, PHONE]);
    expect(document.querySelector("[data-handoff]")).toBeNull();
  });

  test("continues on the candidate and keeps the message after the candidate goes", async () => {
    openSheet();
    fakes.cp.on("POST /api/handoff", { device: "LAPTOP", workspace: "billing" });
    const go = screen.getByRole("button", { name: "Continue on LAPTOP" });
    expect(go.title).toBe("Move this project and conversation to LAPTOP");
    fireEvent.click(go);
    await screen.findByText("Continued on LAPTOP · billing");
    expect(sentBody(fakes.cp, "POST /api/handoff")).toEqual({ to: "LAPTOP" });
    act(() => LiveStatus.update({ devices: [DESK, PHONE] }));
    expect(screen.getByText("Continued on LAPTOP · billing")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Continue on/ })).toBeNull();
  });

  test("a failure takes the message's place", async () => {
    openSheet();
    fakes.cp.on("POST /api/handoff", { status: 409, body: { detail: "LAPTOP is offline." } });
    fireEvent.click(screen.getByRole("button", { name: "Continue on LAPTOP" }));
    await screen.findByText("LAPTOP is offline.");
  });
});

describe("the connection log", () => {
  const entry = (event: string, changes: Record<string, unknown> = {}) => ({
    at: now - 60,
    event,
    name: "Pixel",
    still_paired: true,
    device_id: "dev-pixel-1234567890",
    ...changes,
  });

  test("labels events, marks removed devices, shortens ids and fills gaps with dashes", async () => {
    openSheet();
    fakes.cp.on("GET /api/devices/log?limit=80", [
      entry("removed", { still_paired: false, zul_address: "10.0.0.5:8765", route: "lan", ip: "192.168.1.4" }),
      entry("rebooted", { device_id: "abc" }),
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    const table = document.querySelector(".dev-log-table table") as HTMLElement;
    await within(table).findByText("Removed");
    const [first, second] = [...table.querySelectorAll("tbody tr")].map((tr) =>
      [...tr.querySelectorAll("td")].map((td) => td.textContent),
    );
    expect(first?.slice(1)).toEqual([" Removed", "Pixel (removed)", "10.0.0.5:8765", "34567890", "lan", "192.168.1.4"]);
    expect(second?.slice(1)).toEqual([" rebooted", "Pixel", "—", "abc", "—", "—"]);
    expect(table.querySelector("tbody tr .sdot")?.className).toBe("sdot sdot-dnd");
    expect(table.querySelectorAll("tbody tr")[1]?.querySelector(".sdot")?.className).toBe("sdot sdot-off");
    expect(within(table).getByText("34567890").title).toBe("dev-pixel-1234567890");
  });

  test("an empty log says so; a failure shows in the card and stays after a later success", async () => {
    openSheet();
    await screen.findByText("Nothing yet.");
    fakes.cp.on("GET /api/devices/log?limit=80", { status: 500, body: { detail: "log unavailable" } });
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await screen.findByText("log unavailable");
    fakes.cp.on("GET /api/devices/log?limit=80", [entry("paired")]);
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await screen.findByText("Paired");
    expect(screen.getByText("log unavailable")).toBeTruthy();
  });
});

describe("Syncthing", () => {
  test("chips per device with their tooltips and the folders line", async () => {
    openSheet([DESK], {
      available: true,
      devices: [
        { name: "alex-laptop", connected: true, zul_device: "LAPTOP" },
        { name: "nas", connected: false },
      ],
      folders: [{ label: "Photos", state: "syncing", completion: 62, errors: 1 }],
    });
    const chip = await screen.findByText("alex-laptop");
    expect(chip.className).toBe("chip s-green");
    expect(chip.querySelector(".dot")?.className).toBe("dot b-green");
    expect(screen.getByText("nas").className).toBe("chip s-idle");
    expect(chip.title).toBe("also an ZUL device: LAPTOP");
    expect(screen.getByText("nas").title).toBe("not paired with ZUL");
    expect(screen.getByText("1 folder(s) syncing: Photos 62% · 1 with errors")).toBeTruthy();
  });

  test("absent when Syncthing is unreachable", async () => {
    openSheet(undefined, respond(503, { detail: "Syncthing is not answering" }));
    await screen.findByText("Nothing yet.");
    await waitFor(() => expect(fakes.cp.seen("GET /api/syncthing")).toHaveLength(1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(screen.queryByText("Syncthing")).toBeNull();
    expect(screen.queryByText("Syncthing is not answering")).toBeNull();
  });
});
