/** The parts of the live-status records that Home reads; the shared records carry more. */
export interface HomeTask {
  id: string | number;
  title: string;
  state: string;
  executor?: string;
  updated_at?: number;
}
export interface HomeRun {
  task_id: string | number;
  mode?: string;
  current_activity?: string | null;
  tool_calls?: number;
}

const ACTIVE = new Set(["EXECUTING", "VERIFYING", "CONTEXT"]);
const FINISHED = new Set(["COMPLETED", "FAILED", "CANCELLED"]);

export const isActive = (t: { state: string }): boolean => ACTIVE.has(t.state);
export const isUnfinished = (t: { state: string }): boolean => !FINISHED.has(t.state);

export function greeting(hour: number, user: string): string {
  const part = hour < 12 ? "Good morning" : hour < 18 ? "Good afternoon" : "Good evening";
  return user ? `${part}, ${user}` : part;
}

/** A task state in running text: first underscore as a space, lower case. */
export function stateText(state: string): string {
  return state.replace("_", " ").toLowerCase();
}

export interface Focus<T extends HomeTask> {
  task: T;
  busy: boolean;
}

/** The one task that matters most now: the first working one, else the first unfinished one. */
export function focusTask<T extends HomeTask>(tasks: readonly T[]): Focus<T> | null {
  const active = tasks.find(isActive);
  if (active) return { task: active, busy: true };
  const unfinished = tasks.find(isUnfinished);
  return unfinished ? { task: unfinished, busy: false } : null;
}

/** The run card's muted line. */
export function focusLine(task: HomeTask, runs: readonly HomeRun[]): string {
  const run = runs.find((r) => r.task_id === task.id);
  if (!run) return stateText(task.state);
  return `${run.current_activity || run.mode || ""} · ${run.tool_calls ?? 0} tool calls`;
}

/** The run card's right-hand status: a dot class and its words. */
export function focusStatus(focus: Focus<HomeTask>): { dot: "busy" | "away" | null; text: string } {
  if (focus.busy) return { dot: "busy", text: "Processing" };
  if (focus.task.state === "WAITING_APPROVAL") return { dot: "away", text: "Waiting on you" };
  return { dot: null, text: stateText(focus.task.state) };
}

/** Tile colour behind the executor badge. */
export function executorTile(executor: string | undefined): "brand" | "home-tile-zul" | "sky" {
  if (executor === "claude") return "brand";
  if (executor === "engine" || executor === "hermes") return "home-tile-zul";
  return "sky";
}
