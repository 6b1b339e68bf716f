import { describe, expect, test } from "vitest";
import { SyncAnswer, type Device, type Task } from "../client/records";
import { check, MISFIT } from "../client/schema";
import { actingDevice, canAct, devicesButtonTitle, handoffCandidate, removalQuestion } from "./devices/device-rules";
import { eventLabel, shortId, syncLine } from "./devices/log-rules";
import { formatSize } from "./files/format-size";
import { deviceCards, phoneSummary, taskCounts } from "./more/more-rules";
import { isActive } from "../frame/home/home-rules";
import {
  appSizeLine,
  fileOfWindowsPath,
  minutesSeconds,
  offerSeconds,
  savedCodeSeconds,
} from "./pairing/pairing-rules";

const now = Math.floor(Date.now() / 1000);
const device = (name: string, changes: Partial<Device> = {}): Device => ({
  id: `id-${name}`,
  name,
  self: false,
  online: true,
  device_type: "pc",
  zul_address: `${name}.zul:8765`,
  last_seen: now,
  admin: false,
  ...changes,
});

describe("formatSize", () => {
  test.each([
    [undefined, ""],
    [null, ""],
    [-1, ""],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1101004.8, "1.1 MB"],
    [1610612736, "1.5 GB"],
    [182_403_547_136, "169.9 GB"],
  ])("%s bytes read %j", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("pairing texts", () => {
  test.each([
    [0, "0:00"],
    [45, "0:45"],
    [125, "2:05"],
    [600, "10:00"],
  ])("%s seconds read %s", (seconds, text) => expect(minutesSeconds(seconds)).toBe(text));

  test("a New device offer counts two minutes whatever its lifetime; a join offer its own", () => {
    expect(offerSeconds({ kind: "new", expires_in: 600 })).toBe(120);
    expect(offerSeconds({ kind: "", expires_in: 5 })).toBe(120);
    expect(offerSeconds({ kind: "join", expires_in: 45 })).toBe(45);
  });

  test("a saved code works at most two minutes", () => {
    expect([savedCodeSeconds(300), savedCodeSeconds(30), savedCodeSeconds(-4)]).toEqual([120, 30, 0]);
  });

  test("the saved file is named by what follows the last backslash", () => {
    expect(fileOfWindowsPath("C:\\Users\\alex\\Downloads\\zul-pairing-ABC.png")).toBe("zul-pairing-ABC.png");
    expect(fileOfWindowsPath("plain.png")).toBe("plain.png");
  });

  test("the phone app's size line", () => {
    expect(appSizeLine({ bytes: 15728640, built: now - 7200, expires_in: 90 })).toBe(
      "15.0 MB · built 2h ago · single use, expires in 2 minutes",
    );
    expect(appSizeLine({ bytes: null, built: null, expires_in: null })).toBe(
      "0.0 MB · built — · single use, expires in 0 minutes",
    );
  });
});

describe("the acting device and the handoff", () => {
  const self = device("DESK", { self: true });
  const laptop = device("LAPTOP");
  const phone = device("Phone", { device_type: "phone", zul_address: null });
  const list = [phone, self, laptop];

  test("the acting device is the target's, else this PC; the tooltip names it", () => {
    expect(actingDevice(list, "")).toBe(self);
    expect(actingDevice(list, "LAPTOP")).toBe(laptop);
    expect(actingDevice(list, "GONE")).toBeUndefined();
    expect(devicesButtonTitle(laptop)).toBe("Acting on LAPTOP (LAPTOP.zul:8765) — devices and pairing");
    expect(devicesButtonTitle(device("Anna’s laptop", { zul_address: null }))).toBe(
      "Acting on Anna’s laptop (…) — devices and pairing",
    );
    expect(devicesButtonTitle(undefined)).toBe("Devices and pairing");
  });

  test.each([
    ["a phone", device("P", { device_type: "phone" }), false],
    ["an offline computer", device("C", { online: false }), false],
    ["this PC offline", device("S", { self: true, online: false }), true],
    ["an online computer", device("C"), true],
  ])("%s can act: %s", (_name, each, can) => expect(canAct(each)).toBe(can));

  test("the candidate is the first other online computer", () => {
    const offline = device("OFF", { online: false });
    expect(handoffCandidate([phone, offline, self, laptop], "")).toBe(laptop);
    expect(handoffCandidate([phone, self, laptop], "LAPTOP")).toBe(self);
    expect(handoffCandidate([phone, self], "")).toBeUndefined();
  });

  test("removal questions: the admin phone, and a device without an address", () => {
    expect(removalQuestion(device("Alex’s iPhone", { admin: true, device_type: "phone" }))).toBe(
      "Alex’s iPhone is the admin phone. It can only be unlinked from itself.\n\nRemove it anyway only if it is lost or stolen. Remove it now?",
    );
    expect(removalQuestion(phone)).toBe("Remove Phone (id-Phone)? It will need a new QR code to come back.");
  });
});

describe("the connection log and Syncthing", () => {
  test.each([
    ["paired", "Paired", "on"],
    ["online", "Came online", "on"],
    ["offline", "Went offline", "off"],
    ["removed", "Removed", "dnd"],
    ["toString", "toString", "off"],
    ["rebooted", "rebooted", "off"],
  ])("%s reads %s with a %s dot", (event, label, dot) => expect(eventLabel(event)).toEqual({ label, dot }));

  test("device ids show their last eight characters", () => {
    expect([shortId("dev-admin-phone"), shortId("abc")]).toEqual(["in-phone", "abc"]);
  });

  test.each([
    [{ available: true, folders: [] }, "0 folder(s) up to date"],
    [
      {
        available: true,
        folders: [
          { label: "A", state: "idle" },
          { label: "B", state: "idle" },
        ],
      },
      "2 folder(s) up to date",
    ],
    [
      {
        available: true,
        folders: [
          { label: "Projects", state: "syncing", completion: 40 },
          { label: "Photos", state: "scanning", errors: 2 },
          { label: "Music", state: "idle", errors: 1 },
        ],
      },
      "2 folder(s) syncing: Projects 40%, Photos 0% · 2 with errors",
    ],
  ])("%j reads %s", (answer, line) => {
    // As the answer enters the page: absent completions and errors count as 0.
    const checked = check(SyncAnswer, answer, "test");
    if (checked === MISFIT) throw new Error("the answer does not fit");
    expect(syncLine(checked)).toBe(line);
  });
});

describe("the More page's sums", () => {
  const pc = (name: string) => device(name);
  const phone = (name: string, online = true) => device(name, { device_type: "phone", online });

  test("device cards: computers first, two at most", () => {
    expect(deviceCards([phone("P1"), pc("A"), pc("B"), pc("C")]).map((d) => d.name)).toEqual(["A", "B"]);
    expect(deviceCards([phone("P1"), phone("P2"), pc("A")]).map((d) => d.name)).toEqual(["A", "P1"]);
  });

  test("phones online", () => {
    expect(phoneSummary([pc("A")])).toEqual({ text: "No phone paired", on: false });
    expect(phoneSummary([phone("P1"), phone("P2", false)])).toEqual({ text: "1 of 2 phones online", on: true });
    expect(phoneSummary([phone("P2", false)])).toEqual({ text: "0 of 1 phones online", on: false });
  });

  test("running and completed tasks; running is what Home calls active (a task waiting is not running)", () => {
    const tasks = ["EXECUTING", "COMPLETED", "FAILED", "CANCELLED", "WAITING_APPROVAL", "COMPLETED", "VERIFYING"].map(
      (state, i): Task => ({ id: String(i), title: "t", state, executor: "engine", updated_at: now }),
    );
    expect(taskCounts(tasks)).toEqual({ running: 2, completed: 2 });
    expect(taskCounts(tasks).running).toBe(tasks.filter(isActive).length);
  });
});
