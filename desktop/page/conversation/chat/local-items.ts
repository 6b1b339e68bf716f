/**
 * Page-only entries of the chat body: notices, screen captures and routed-command cards. They are
 * never sent anywhere; they show below the stored messages in the order they were added.
 */
import { ScreenCapture, type EventRecord, type RoutedResult } from "../../client/records";
import { check, MISFIT } from "../../client/schema";

export type LocalItem =
  | { id: number; kind: "note"; text: string; bad: boolean }
  | { id: number; kind: "shot"; capture: ScreenCapture }
  | { id: number; kind: "routed"; result: RoutedResult };

export type NewLocalItem =
  | { kind: "note"; text: string; bad: boolean }
  | { kind: "shot"; capture: ScreenCapture }
  | { kind: "routed"; result: RoutedResult };

/** Why the selected conversation changed; only opening anew starts with an empty set of notices. */
export type SelectCause = "card" | "recent" | "new" | "dropdown" | "first" | "command" | "attach" | "fetch";

export const CLEARS_LOCAL_ITEMS: Readonly<Record<SelectCause, boolean>> = {
  card: true,
  recent: true,
  new: true,
  dropdown: false,
  first: false,
  command: false,
  attach: false,
  fetch: false,
};

/**
 * Captures announced on the event stream that this view has not seen yet; marks them seen. An
 * event without a path (or not shaped like a capture) adds nothing. Each capture adds at most one
 * card per view life.
 */
export function newCaptures(log: readonly EventRecord[], seen: Set<string>): ScreenCapture[] {
  const found: ScreenCapture[] = [];
  for (const record of log) {
    if (record.type !== "screenshot.available" || !record.payload["path"]) continue;
    const capture = check(ScreenCapture, record.payload, "screenshot.available");
    // Keyed by the capture itself: sequence numbers start again when the control plane restarts.
    if (capture === MISFIT || !capture.path || seen.has(capture.path)) continue;
    seen.add(capture.path);
    found.push(capture);
  }
  return found;
}
