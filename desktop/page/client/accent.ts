import panel from "../panel-constants.json";
import { invoke } from "./shell";
import { ignore } from "./ignore";

/** The accent ids the shell keeps, in the order the shell and the palette use them. */
export const ACCENT_IDS: readonly string[] = panel.accentIds;

/** The palette: one entry for each of `ACCENT_IDS`, in their order (a test holds them together). */
export const ACCENTS = [
  { id: "navy", label: "Navy", colour: "#001D7D" },
  { id: "blue", label: "Blue", colour: "#2F6BF6" },
  { id: "violet", label: "Violet", colour: "#7C5CF0" },
  { id: "pink", label: "Pink", colour: "#EC4899" },
  { id: "rose", label: "Rose", colour: "#F43F5E" },
  { id: "amber", label: "Amber", colour: "#F59E0B" },
  { id: "green", label: "Green", colour: "#16A34A" },
  { id: "teal", label: "Teal", colour: "#0D9488" },
] as const satisfies readonly { id: string; label: string; colour: string }[];
export type AccentId = (typeof ACCENTS)[number]["id"];

export const DEFAULT_ACCENT: AccentId = "navy";
export const ACCENT_STORAGE_KEY = "zul.accent.v2";

export function isAccentId(value: unknown): value is AccentId {
  return typeof value === "string" && (ACCENT_IDS as readonly string[]).includes(value);
}

/** The accent kept in local storage; navy when absent, unknown or unreadable. */
export function storedAccent(): AccentId {
  try {
    const value = localStorage.getItem(ACCENT_STORAGE_KEY);
    return isAccentId(value) ? value : DEFAULT_ACCENT;
  } catch {
    return DEFAULT_ACCENT;
  }
}

function showAccent(id: AccentId): void {
  document.documentElement.setAttribute("data-accent", id);
}

function keepAccent(id: AccentId): void {
  try {
    localStorage.setItem(ACCENT_STORAGE_KEY, id);
  } catch {
    // storage may be unavailable; the attribute and the shell's file still hold it
  }
}

/** The user picked an accent: recolour at once, keep it here and in the shell's file. */
export function applyAccent(id: AccentId): void {
  showAccent(id);
  keepAccent(id);
  invoke("save_accent", { accent: id }).catch(ignore);
}

/** The current accent, as the root element shows it. */
export function currentAccent(): AccentId {
  const value = document.documentElement.getAttribute("data-accent");
  return isAccentId(value) ? value : DEFAULT_ACCENT;
}

/**
 * Page start: show the stored accent at once, then let the shell's file win. Answers when the
 * shell has replied (or failed), so a caller may wait for it; the page does not.
 */
export async function startAccent(): Promise<void> {
  showAccent(storedAccent());
  let answer: unknown;
  try {
    answer = await invoke("load_accent");
  } catch {
    return;
  }
  const id = isAccentId(answer) ? answer : DEFAULT_ACCENT;
  showAccent(id);
  keepAccent(id);
}
