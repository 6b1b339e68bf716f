import { describe, expect, test } from "vitest";
import type { MicStatus, RoutedResult } from "../../client/records";
import { spokenConfirmation } from "./confirmation";
import { LINUX_TEXTS, micHelpForm, WINDOWS_TEXTS, type MicHelpForm } from "./mic-help";

const routed = (fields: Partial<RoutedResult>): RoutedResult => ({
  routed: null,
  freshness: null,
  conversation_id: null,
  text: "",
  path: "",
  description: null,
  active_window: null,
  claude_running: null,
  status: "",
  workspace: "",
  messages: null,
  ...fields,
});

describe("what the voice view says back", () => {
  test.each([
    [
      "a report: its third to fifth lines",
      { routed: "report", text: "Today\n\nTwo tasks ran\nOne waits\nAll green\nMore" },
      "Two tasks ran. One waits. All green",
    ],
    ["a report of two lines: nothing", { routed: "report", text: "Today\n" }, ""],
    ["a report of four lines: the two there are", { routed: "report", text: "Today\n\nOne\nTwo" }, "One. Two"],
    ["a workspace", { routed: "open_workspace", workspace: "billing" }, "Opening billing."],
    ["an app", { routed: "open_app" }, "Opening it."],
    ["chat", { routed: "chat" }, "Sent to ZUL."],
    ["another kind", { routed: "screen" }, ""],
    ["no kind", {}, ""],
  ])("%s", (_, fields, spoken) => {
    expect(spokenConfirmation(routed(fields))).toBe(spoken);
  });

  test("no result says nothing", () => {
    expect(spokenConfirmation(null)).toBe("");
  });
});

describe("which microphone help shows", () => {
  const status = (apps: string, desktopApps: string, remote: boolean): MicStatus => ({
    privacy: { apps, desktop_apps: desktopApps },
    remote_session: remote,
  });
  test.each<[string, string, MicStatus | undefined, MicHelpForm]>([
    ["refused, status not come yet", "MIC_DENIED", undefined, "blocked"],
    ["refused, in a remote session", "MIC_DENIED", status("Allow", "Allow", true), "blocked"],
    ["missing, desktop apps denied", "MIC_MISSING", status("Allow", "Deny", false), "blocked"],
    ["missing, apps denied, remote", "MIC_MISSING", status("Deny", "Allow", true), "blocked"],
    ["missing, in a remote session", "MIC_MISSING", status("Allow", "Allow", true), "remote"],
    ["missing, status not come yet", "MIC_MISSING", undefined, "missing"],
    ["missing, nothing denied", "MIC_MISSING", status("Allow", "Allow", false), "missing"],
    ["missing, privacy unknown", "MIC_MISSING", status("", "", false), "missing"],
  ])("%s → %s", (_, code, answer, form) => {
    expect(micHelpForm(code, answer)).toBe(form);
  });

  test("each desktop names its own settings, and only Windows its own pages", () => {
    const captions = (texts: typeof WINDOWS_TEXTS) => [
      texts.blocked.settings?.caption,
      texts.missing.settings?.caption,
    ];
    expect(captions(WINDOWS_TEXTS)).toEqual(["Open Settings › Privacy › Microphone", "Open Settings › Sound › Input"]);
    expect(JSON.stringify(LINUX_TEXTS)).not.toMatch(/Windows/);
    expect([WINDOWS_TEXTS.remote.settings, LINUX_TEXTS.remote.settings]).toEqual([undefined, undefined]);
  });
});
