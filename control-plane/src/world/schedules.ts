import { HttpError } from "../http.js";
import type { Agent } from "./agent.js";
import type { Job } from "./types.js";
import type { World } from "./world.js";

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

/** Scheduled jobs: created, paused, resumed, removed, and run when their moment comes. */
export class Schedules {
  constructor(
    private readonly world: World,
    private readonly agent: Agent,
  ) {}

  create(name: string, schedule: string, prompt: string): Job {
    const now = this.world.now();
    const next = nextRun(schedule, now);
    if (next === null) throw new HttpError(422, "that moment has already passed");
    const job: Job = {
      id: this.world.id("cron"),
      name,
      prompt,
      schedule,
      state: "active",
      next_run: Math.round(next),
      last_run: null,
      created_at: now,
    };
    this.world.change("cron.created", { id: job.id, name }, (data) => data.schedules.push(job));
    return job;
  }

  job(id: string): Job {
    const job = this.world.data.schedules.find((j) => j.id === id);
    if (!job) throw new HttpError(404, `scheduled job ${id} not found`);
    return job;
  }

  setState(id: string, state: "active" | "paused"): Job {
    const job = this.job(id);
    const next = state === "active" ? nextRun(job.schedule, this.world.now()) : job.next_run;
    this.world.change(state === "active" ? "cron.resumed" : "cron.paused", { id }, () => {
      job.state = next === null ? "done" : state;
      job.next_run = Math.round(next ?? job.next_run);
    });
    return job;
  }

  remove(id: string): void {
    const job = this.job(id);
    this.world.change("cron.removed", { id }, (data) => {
      data.schedules = data.schedules.filter((j) => j !== job);
    });
  }

  /** Runs every active job whose moment has come and moves it to its next one. */
  sweep(): void {
    const now = this.world.now();
    // A paused engine starts nothing; jobs that fell due run when it resumes.
    if (this.world.data.engine.paused) return;
    for (const job of this.world.data.schedules) {
      if (job.state !== "active" || job.next_run > now) continue;
      let next: number | null;
      try {
        next = nextRun(job.schedule, now, job.next_run);
      } catch {
        next = null;
      }
      this.world.change("cron.ran", { id: job.id, name: job.name }, () => {
        job.last_run = now;
        job.next_run = Math.round(next ?? job.next_run);
        if (next === null) job.state = "done";
      });
      const task = this.agent.createTask({ title: job.name, executor: "engine" });
      this.agent.runTask(task, `Ran “${job.prompt}”`);
    }
  }
}
