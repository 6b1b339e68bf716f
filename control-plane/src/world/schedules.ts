import { HttpError } from "../http.js";
import type { Agent } from "./agent.js";
import { nextRun } from "./next-run.js";
import type { Job } from "./types.js";
import type { World } from "./world.js";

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
