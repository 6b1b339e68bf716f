/** The chip colour of an approval's risk; anything not known as low or medium reads as high. */
export function riskChip(risk: string): "s-amber" | "s-green" | "s-red" {
  if (risk === "MEDIUM") return "s-amber";
  if (risk === "LOW") return "s-green";
  return "s-red";
}

/** "+2 more" when three approvals wait; empty when only one does. */
export function moreText(count: number): string {
  return count > 1 ? `+${count - 1} more` : "";
}

/** Idle time left of a remote session as m:ss, and whether it is close to running out. */
export function idleLeft(seconds: number): { text: string; warn: boolean } {
  const s = Math.max(0, Math.floor(seconds || 0));
  return { text: `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`, warn: s < 120 };
}

/** Why a decision card's buttons rest while nothing answers: the decision could not reach the agent. */
export const OFFLINE_DECISION_TEXT = "Offline — this can be decided once the ZUL control plane is back.";
