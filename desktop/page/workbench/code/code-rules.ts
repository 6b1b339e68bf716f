import type { GitSummary, Run } from "../../client/records";
import { isPlainObject } from "../../client/schema";

export const TASK_MODES = ["INVESTIGATE", "PLAN", "REVIEW", "TEST", "IMPLEMENT"] as const;
export type TaskMode = (typeof TASK_MODES)[number];

export const WAITING_TEXT = "Waiting for your approval (banner above).";
export const DONE_TEXT = "Done.";
export const NO_CHANGES_TEXT = "(no unstaged changes)";
/** At most this many run cards are drawn, however long the list is. */
export const SHOWN_RUNS = 6;

/** The outcome line of an action: an answer asking for approval says so, anything else is done. */
export function outcomeText(answer: unknown): string {
  return isPlainObject(answer) && answer["status"] === "pending_approval" ? WAITING_TEXT : DONE_TEXT;
}

/** The newest runs first: the last entries of the list, the last on top. */
export function shownRuns<T>(runs: readonly T[]): T[] {
  return runs.slice(-SHOWN_RUNS).reverse();
}

export function runChipClass(status: string): string {
  if (status === "running") return "chip s-violet";
  if (status === "completed") return "chip s-green";
  return "chip s-red";
}

export function runCountsLine(run: Pick<Run, "files_inspected" | "files_modified" | "tool_calls">): string {
  return `inspected ${run.files_inspected} · modified ${run.files_modified.length} · tools ${run.tool_calls}`;
}

export function changeCountsLine(summary: GitSummary): string {
  const { changed, staged, untracked } = summary.counts;
  return `${changed} changed · ${staged} staged · ${untracked} untracked`;
}
