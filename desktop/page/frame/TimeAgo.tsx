import { useEffect, useState } from "preact/hooks";
import { usePanelShown } from "../client/panel-shown";
import { timeAgo } from "../client/time";

/** The shortest wait before a shown text is looked at again, so a rounding edge cannot spin. */
const LEAST_WAIT_MS = 250;

/** Whole seconds of age at which the text starts counting minutes, hours, days. */
const UNIT_EDGES = [60, 3600, 86_400];

/**
 * Milliseconds from `nowMs` until `timeAgo(seconds)` can read differently: the next second while
 * it counts seconds, the next minute while it counts minutes, and so on.
 */
export function untilTimeAgoChanges(seconds: number, nowMs: number): number {
  const age = Math.max(0, nowMs / 1000 - seconds);
  // The text rounds the age to whole seconds, then to its unit.
  const rounded = Math.round(age);
  const unit = rounded < 60 ? 1 : rounded < 3600 ? 60 : rounded < 86_400 ? 3600 : 86_400;
  const shown = Math.round(rounded / unit);
  const nextUnit = UNIT_EDGES.find((edge) => edge > rounded) ?? Number.POSITIVE_INFINITY;
  const nextRounded = Math.min(Math.ceil((shown + 0.5) * unit), nextUnit);
  // A rounded age is reached half a second before it.
  const waitMs = (nextRounded - 0.5 - age) * 1000;
  return Math.max(LEAST_WAIT_MS, Math.ceil(waitMs - 0.001));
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
