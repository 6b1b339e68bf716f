/**
 * Which microphone problem the help card explains, and its words on each desktop. Windows names its
 * own privacy and sound pages and the Remote Desktop client; Linux names the desktop's sound and
 * privacy settings and a remote-desktop client in general.
 */
import type { Platform } from "../../client/platform";
import type { MicStatus } from "../../client/records";
import { MIC_DENIED } from "./recorder";

export type MicHelpForm = "blocked" | "remote" | "missing";

/** First match wins; a status that has not come (or could not be read) counts for nothing. */
export function micHelpForm(code: string, status: MicStatus | undefined): MicHelpForm {
  const denied = status?.privacy.apps === "Deny" || status?.privacy.desktop_apps === "Deny";
  if (code === MIC_DENIED || denied) return "blocked";
  if (status?.remote_session) return "remote";
  return "missing";
}

/** A run of text; `bold` pieces are drawn strong. */
export type Piece = string | { bold: string };

export interface FormTexts {
  title: string;
  lines: Piece[];
  steps?: Piece[][];
  footnote?: string;
  /** The settings page the button opens, and its caption; no button when absent. */
  settings?: { page: "microphone" | "sound"; caption: string };
}

export type MicHelpTexts = Record<MicHelpForm, FormTexts>;

const REMOTE_LINE: Piece[] = [
  "This PC has no microphone of its own — it can only use the one on the machine you are connecting from, and the connection is not passing it through. On ",
  { bold: "that" },
  " machine:",
];

export const WINDOWS_TEXTS: MicHelpTexts = {
  blocked: {
    title: "Windows is blocking the microphone",
    lines: [
      "Turn on ",
      { bold: "Microphone access" },
      " and ",
      { bold: "Let desktop apps access your microphone" },
      ", then press the mic again.",
    ],
    settings: { page: "microphone", caption: "Open Settings › Privacy › Microphone" },
  },
  remote: {
    title: "You're on this PC through Remote Desktop",
    lines: REMOTE_LINE,
    steps: [
      ["Open ", { bold: "Remote Desktop Connection" }, " and press ", { bold: "Show Options" }],
      [{ bold: "Local Resources" }, " tab › ", { bold: "Remote audio" }, " › ", { bold: "Settings…" }],
      ["Under ", { bold: "Remote audio recording" }, ", choose ", { bold: "Record from this computer" }],
      ["Reconnect — the microphone then appears here"],
    ],
    footnote:
      "That setting lives in the Remote Desktop client on your other machine, so ZUL here can't open it for you.",
  },
  missing: {
    title: "No microphone is connected to this PC",
    lines: [
      "Plug in a headset, USB microphone or webcam with a mic, then check it appears under",
      { bold: " Input" },
      " and is not muted.",
    ],
    settings: { page: "sound", caption: "Open Settings › Sound › Input" },
  },
};

export const LINUX_TEXTS: MicHelpTexts = {
  blocked: {
    title: "The desktop is blocking the microphone",
    lines: [
      "Turn on ",
      { bold: "Microphone" },
      " access in the desktop’s privacy settings and make sure the input is not muted, then press the mic again.",
    ],
    settings: { page: "microphone", caption: "Open the microphone settings" },
  },
  remote: {
    title: "You're on this PC through a remote desktop session",
    lines: REMOTE_LINE,
    steps: [
      ["Open the connection’s settings in your ", { bold: "remote desktop client" }],
      ["Find its ", { bold: "audio" }, " or ", { bold: "local devices" }, " options"],
      ["Turn on ", { bold: "microphone" }, " (audio input) redirection"],
      ["Reconnect — the microphone then appears here"],
    ],
    footnote: "That setting lives in the client on your other machine, so ZUL here can't open it for you.",
  },
  missing: {
    title: "No microphone is connected to this PC",
    lines: [
      "Plug in a headset, USB microphone or webcam with a mic, then check it appears under",
      { bold: " Input" },
      " in the sound settings and is not muted.",
    ],
    settings: { page: "sound", caption: "Open the sound settings › Input" },
  },
};

/** The card's words on the platform the panel runs on. */
export const MIC_HELP_TEXTS: Record<Platform, MicHelpTexts> = { windows: WINDOWS_TEXTS, linux: LINUX_TEXTS };

export const settingsFailedText = (error: string): string => `Could not open Settings: ${error}`;
