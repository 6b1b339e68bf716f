import { useEffect, useState } from "preact/hooks";
import { usePanelShown } from "../client/panel-shown";
import { timeAgo } from "../client/time";

/** The shortest wait before a shown text is looked at again, so a rounding edge cannot spin. */
const LEAST_WAIT_MS = 250;

const UNIT_EDGES = [59.5, 3599.5, 86_399.5];

/**
 * Milliseconds from `nowMs` until `timeAgo(seconds)` can read differently: the next second while
 * it counts seconds, the next minute while it counts minutes, and so on.
 */
export function untilTimeAgoChanges(seconds: number, nowMs: number): number {
  const age = Math.max(0, nowMs / 1000 - seconds);
  // Where the rounded age reaches a minute, an hour, a day, the text counts in the larger unit.
  const nextUnitAt = UNIT_EDGES.find((edge) => edge > age) ?? Number.POSITIVE_INFINITY;
  const unit = age < 59.5 ? 1 : age < 3599.5 ? 60 : age < 86_399.5 ? 3600 : 86_400;
  // The text shows age / unit rounded: it turns when that crosses the next half.
  const turn = Math.min((Math.floor(age / unit + 0.5) + 0.5) * unit, nextUnitAt);
  return Math.max(LEAST_WAIT_MS, Math.ceil((turn - age) * 1000));
}

/**
 * "12s ago"-style text that stays right while it is on screen: it redraws itself (and nothing
 * around it) when the text would change, and rests while the panel is collapsed.
 */
export function TimeAgo({ seconds }: { seconds: number | null | undefined }) {
  const shown = usePanelShown();
  const [, setDrawnAt] = useState(0);
  const text = timeAgo(seconds);
  useEffect(() => {
    if (!shown || !seconds) return undefined;
    const timer = setTimeout(() => setDrawnAt(Date.now()), untilTimeAgoChanges(seconds, Date.now()));
    return () => clearTimeout(timer);
  });
  return <>{text}</>;
}
