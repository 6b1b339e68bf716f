/** How often a scheduled job repeats, as the picker offers it. */
export type Repeat = "once" | "interval" | "daily" | "weekdays" | "weekly" | "cron";

export type IntervalUnit = "minutes" | "hours" | "days" | "weeks";

export type WeekDay = "sunday" | "monday" | "tuesday" | "wednesday" | "thursday" | "friday" | "saturday";

export interface PickerState {
  repeat: Repeat;
  /** yyyy-mm-dd, local */
  date: string;
  /** hh:mm, or empty while the user clears it */
  time: string;
  /** as typed; the control plane judges it */
  every: string;
  unit: IntervalUnit;
  day: WeekDay;
  cron: string;
}

export const REPEAT_CHOICES: readonly { repeat: Repeat; caption: string }[] = [
  { repeat: "once", caption: "Once" },
  { repeat: "interval", caption: "Every…" },
  { repeat: "daily", caption: "Every day" },
  { repeat: "weekdays", caption: "Weekdays" },
  { repeat: "weekly", caption: "Weekly" },
  { repeat: "cron", caption: "Cron" },
];

export const INTERVAL_UNITS: readonly IntervalUnit[] = ["minutes", "hours", "days", "weeks"];

export const WEEK_DAYS: readonly { day: WeekDay; caption: string }[] = [
  { day: "sunday", caption: "Sun" },
  { day: "monday", caption: "Mon" },
  { day: "tuesday", caption: "Tue" },
  { day: "wednesday", caption: "Wed" },
  { day: "thursday", caption: "Thu" },
  { day: "friday", caption: "Fri" },
  { day: "saturday", caption: "Sat" },
];

const two = (n: number): string => String(n).padStart(2, "0");

/** The local calendar date of a moment as yyyy-mm-dd, the form a date input uses. */
export function localDate(now: Date): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

export function initialPicker(now: Date): PickerState {
  return {
    repeat: "daily",
    date: localDate(now),
    time: "09:00",
    every: "2",
    unit: "hours",
    day: "monday",
    cron: "0 9 * * *",
  };
}

/** The schedule text the control plane receives. */
export function scheduleText(p: PickerState): string {
  switch (p.repeat) {
    case "once":
      return `${p.date}T${p.time}`;
    case "interval":
      return `every ${p.every} ${p.unit}`;
    case "daily":
      return `every day at ${p.time}`;
    case "weekdays":
      return `weekdays at ${p.time}`;
    case "weekly":
      return `every ${p.day} at ${p.time}`;
    case "cron":
      return p.cron;
  }
}

/**
 * Reads yyyy-mm-dd and hh:mm as a local moment. Date rolls over silently for out-of-range parts
 * (Feb 30 becomes Mar 2), so the parts are checked against what came out.
 */
export function localMoment(date: string, time: string): Date | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const t = /^(\d{2}):(\d{2})$/.exec(time);
  if (!d || !t) return null;
  const [year, month, day, hour, minute] = [d[1], d[2], d[3], t[1], t[2]].map(Number) as [
    number,
    number,
    number,
    number,
    number,
  ];
  const moment = new Date(year, month - 1, day, hour, minute);
  const sameParts =
    moment.getFullYear() === year &&
    moment.getMonth() === month - 1 &&
    moment.getDate() === day &&
    moment.getHours() === hour &&
    moment.getMinutes() === minute;
  return sameParts ? moment : null;
}

/** The plain-words line under the picker's fields. */
export function scheduleSummary(p: PickerState, now: Date, locale?: string): string {
  const time = p.time || "—";
  switch (p.repeat) {
    case "once": {
      const moment = localMoment(p.date, p.time || "00:00");
      if (!moment) return "Pick a date and a time.";
      const day = moment.toLocaleDateString(locale, { weekday: "long", day: "numeric", month: "long" });
      const ending = moment.getTime() <= now.getTime() ? " — that moment has already passed." : ".";
      return `Once, on ${day} at ${time}${ending}`;
    }
    case "interval":
      return `Every ${p.every} ${p.unit}, starting when you schedule it.`;
    case "daily":
      return `Every day at ${time}.`;
    case "weekdays":
      return `Monday to Friday at ${time}.`;
    case "weekly":
      return `Every ${p.day} at ${time}.`;
    case "cron":
      return p.cron.trim() === "" ? "Five fields: minute hour day month weekday." : `Cron: ${p.cron}`;
  }
}
