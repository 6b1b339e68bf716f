import type { Approval, Run, Task } from "./records";

/** The part of the live status the colour is judged by. */
export interface StatusFacts {
  readonly approvals: readonly Approval[];
  readonly listening: boolean;
  readonly runs: readonly Run[];
  readonly tasks: readonly Task[];
  /** When a task or run last finished well (epoch milliseconds). */
  readonly lastSuccess: number;
}

export type StatusColour = "red" | "cyan" | "violet" | "amber" | "green" | "idle";

export const STATUS_LABELS: Record<StatusColour, string> = {
  red: "APPROVAL REQUIRED",
  cyan: "LISTENING",
  violet: "CLAUDE WORKING",
  amber: "WORKING",
  green: "DONE",
  idle: "READY",
};

const WORKING_STATES = new Set(["EXECUTING", "VERIFYING", "CONTEXT"]);
const BUSY_RUNS = new Set(["running", "starting"]);

/** A Claude run that is starting or running: it keeps the colour violet and can be stopped. */
export function isBusyRun(run: { status: string }): boolean {
  return BUSY_RUNS.has(run.status);
}

/** How long a finished task or run keeps the colour green. */
export const SUCCESS_GLOW_MS = 4000;

/** The one colour word for a snapshot; the first rule that holds wins. */
export function statusColour(snapshot: StatusFacts, now = Date.now()): StatusColour {
  if (snapshot.approvals.length > 0) return "red";
  if (snapshot.listening) return "cyan";
  if (snapshot.runs.some(isBusyRun)) return "violet";
  if (snapshot.tasks.some((task) => WORKING_STATES.has(task.state))) return "amber";
  if (now - snapshot.lastSuccess < SUCCESS_GLOW_MS) return "green";
  return "idle";
}

/** What the header's chip says: the status colour, unless something truer than it holds. */
export interface ChipStatus {
  colour: StatusColour;
  label: string;
}

export const OFFLINE_LABEL = "OFFLINE";
export const REMOTE_CONTROL_LABEL = "REMOTE CONTROL";
export const SCREEN_SHARED_LABEL = "SCREEN SHARED";

/**
 * The chip never reads "READY" while nothing answers (the lists it would judge by are stale) or
 * while another device watches or steers this computer.
 */
export function chipStatus(
  snapshot: StatusFacts & { readonly online: boolean },
  sessions: readonly { state: string; mode: string }[],
  now = Date.now(),
): ChipStatus {
  if (!snapshot.online) return { colour: "idle", label: OFFLINE_LABEL };
  const live = sessions.filter((session) => session.state === "active");
  if (live.length > 0) {
    const controlled = live.some((session) => session.mode === "control");
    return { colour: "red", label: controlled ? REMOTE_CONTROL_LABEL : SCREEN_SHARED_LABEL };
  }
  const colour = statusColour(snapshot, now);
  return { colour, label: STATUS_LABELS[colour] };
}
