/** The colour of a task's dot and chip; a subset of the status colours, so the `b-`/`s-` classes apply. */
export type TaskColour = "green" | "red" | "idle" | "amber";

export function taskColour(state: string): TaskColour {
  switch (state) {
    case "COMPLETED":
      return "green";
    case "FAILED":
    case "WAITING_APPROVAL":
      return "red";
    case "CANCELLED":
      return "idle";
    default:
      return "amber";
  }
}

/** A task state as a chip shows it: the first underscore becomes a space, the case stays. */
export function stateChipText(state: string): string {
  return state.replace("_", " ");
}
