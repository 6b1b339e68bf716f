/** Seconds since the epoch as "12s ago"-style text; empty or zero gives "—". */
export function timeAgo(seconds: number | null | undefined): string {
  if (!seconds) return "—";
  const age = Math.max(0, Math.round(Date.now() / 1000 - seconds));
  if (age < 60) return `${age}s ago`;
  if (age < 3600) return `${Math.round(age / 60)}m ago`;
  if (age < 86400) return `${Math.round(age / 3600)}h ago`;
  return `${Math.round(age / 86400)}d ago`;
}

const TIME = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });
const DATE_TIME = new Intl.DateTimeFormat(undefined, {
  month: "short",
  day: "numeric",
  hour: "2-digit",
  minute: "2-digit",
});

/** A moment within the next 24 hours as a local time, any other as a short date and time. */
export function whenText(seconds: number | null | undefined): string {
  if (!seconds) return "—";
  const ahead = seconds * 1000 - Date.now();
  const moment = new Date(seconds * 1000);
  return ahead > 0 && ahead < 86_400_000 ? TIME.format(moment) : DATE_TIME.format(moment);
}
