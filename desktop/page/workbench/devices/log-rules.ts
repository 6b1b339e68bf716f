/** How connection-log entries and Syncthing's answer read in the devices sheet. */
import type { SyncAnswer } from "../../client/records";

const EVENT_LABELS: Record<string, { label: string; dot: "on" | "off" | "dnd" }> = {
  paired: { label: "Paired", dot: "on" },
  connected: { label: "Connected", dot: "on" },
  online: { label: "Came online", dot: "on" },
  disconnected: { label: "Disconnected", dot: "off" },
  offline: { label: "Went offline", dot: "off" },
  removed: { label: "Removed", dot: "dnd" },
  joined: { label: "Joined", dot: "off" },
};

/** The label and status dot of a log event; an unknown event reads as itself with a grey dot. */
export function eventLabel(event: string): { label: string; dot: "on" | "off" | "dnd" } {
  return Object.hasOwn(EVENT_LABELS, event)
    ? (EVENT_LABELS[event] as { label: string; dot: "on" | "off" | "dnd" })
    : { label: event, dot: "off" };
}

/** The last eight characters of a device id (all of a shorter one). */
export const shortId = (id: string): string => id.slice(-8);

/** The line under the Syncthing chips: what is syncing or that all is up to date, and the errors. */
export function syncLine(answer: SyncAnswer): string {
  const folders = answer.folders;
  const busy = folders.filter((f) => f.state !== "idle");
  const head = busy.length
    ? `${busy.length} folder(s) syncing: ` + busy.map((f) => `${f.label} ${f.completion}%`).join(", ")
    : `${folders.length} folder(s) up to date`;
  const failing = folders.filter((f) => f.errors > 0).length;
  return failing ? `${head} · ${failing} with errors` : head;
}
