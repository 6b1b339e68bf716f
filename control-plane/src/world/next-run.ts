import { HttpError } from "../http.js";

const DAYS = ["sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"];
const UNITS: Record<string, number> = {
  minute: 60,
  minutes: 60,
  hour: 3600,
  hours: 3600,
  day: 86400,
  days: 86400,
  week: 604800,
  weeks: 604800,
};

/**
 * The next moment (seconds since the epoch, local time of this machine) after `now` that a
 * schedule text names, or null for a one-off moment that has passed. Throws 422 on text it
 * cannot read.
 */
export function nextRun(schedule: string, now: number, since = now): number | null {
  const text = schedule.trim().toLowerCase();
  let match: RegExpExecArray | null;
  if ((match = /^(\d{4})-(\d{2})-(\d{2})t(\d{2}):(\d{2})$/.exec(text))) {
    const [, y, mo, d, h, mi] = match.map(Number) as number[];
    const moment = new Date(y as number, (mo as number) - 1, d, h, mi).getTime() / 1000;
    if (!Number.isFinite(moment) || new Date(moment * 1000).getMonth() !== (mo as number) - 1)
      throw unreadable(schedule);
    return moment > now ? moment : null;
  }
  if ((match = /^every (\d+) (minutes?|hours?|days?|weeks?)$/.exec(text))) {
    const step = Number(match[1]) * (UNITS[match[2] as string] as number);
    if (step <= 0) throw unreadable(schedule);
    let next = since + step;
    while (next <= now) next += step;
    return next;
  }
  if ((match = /^every day at (\d{1,2}):(\d{2})$/.exec(text))) return nextAt(now, match, () => true);
  if ((match = /^weekdays at (\d{1,2}):(\d{2})$/.exec(text))) return nextAt(now, match, (day) => day >= 1 && day <= 5);
  if ((match = /^every (sunday|monday|tuesday|wednesday|thursday|friday|saturday) at (\d{1,2}):(\d{2})$/.exec(text))) {
    const weekday = DAYS.indexOf(match[1] as string);
    return nextAt(now, [match[0], match[2], match[3]] as unknown as RegExpExecArray, (day) => day === weekday);
  }
  const fields = text.split(/\s+/);
  if (fields.length === 5) return nextCron(fields, now, schedule);
  throw unreadable(schedule);
}

function unreadable(schedule: string): HttpError {
  return new HttpError(422, `schedule not understood: ${schedule}`);
}

function nextAt(now: number, match: RegExpExecArray, dayOk: (weekday: number) => boolean): number {
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  if (hour > 23 || minute > 59) throw unreadable(match[0]);
  const day = new Date(now * 1000);
  for (let i = 0; i < 8; i++) {
    const candidate = new Date(day.getFullYear(), day.getMonth(), day.getDate() + i, hour, minute);
    if (candidate.getTime() / 1000 > now && dayOk(candidate.getDay())) return candidate.getTime() / 1000;
  }
  throw unreadable(match[0]);
}

/** Minute, hour, day of month, month, weekday: numbers, `*`, lists, ranges and steps. */
function nextCron(fields: string[], now: number, schedule: string): number {
  const limits: [number, number][] = [
    [0, 59],
    [0, 23],
    [1, 31],
    [1, 12],
    [0, 7],
  ];
  const sets = fields.map((field, i) => cronField(field, limits[i] as [number, number], schedule));
  // Both 0 and 7 name Sunday.
  if (sets[4]?.has(7)) sets[4].add(0);
  const [minutes, hours, days, months, weekdays] = sets as Set<number>[];
  const start = new Date(Math.floor(now / 60) * 60000 + 60000);
  // A year of minutes is the longest any five-field expression can wait.
  for (let i = 0; i < 366 * 24 * 60; i++) {
    const t = new Date(start.getTime() + i * 60000);
    if (
      minutes?.has(t.getMinutes()) &&
      hours?.has(t.getHours()) &&
      days?.has(t.getDate()) &&
      months?.has(t.getMonth() + 1) &&
      weekdays?.has(t.getDay())
    )
      return t.getTime() / 1000;
  }
  throw unreadable(schedule);
}

function cronField(field: string, [low, high]: [number, number], schedule: string): Set<number> {
  const values = new Set<number>();
  for (const part of field.split(",")) {
    const match = /^(\*|(\d+)(?:-(\d+))?)(?:\/(\d+))?$/.exec(part);
    if (!match) throw unreadable(schedule);
    const from = match[1] === "*" ? low : Number(match[2]);
    const to = match[1] === "*" ? high : match[3] !== undefined ? Number(match[3]) : match[4] ? high : from;
    const step = match[4] ? Number(match[4]) : 1;
    if (from < low || to > high || from > to || step < 1) throw unreadable(schedule);
    for (let v = from; v <= to; v += step) values.add(v);
  }
  return values;
}
