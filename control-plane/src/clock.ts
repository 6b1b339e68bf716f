/**
 * The simulator's notion of time: real time plus an offset that tests can move forward.
 * Work scheduled on it runs when real time reaches it or when `advance` jumps past it,
 * whichever comes first, so a test can fast-forward expiry, countdowns and task progress.
 */
export class Clock {
  private offset = 0;
  private readonly pending = new Set<Scheduled>();

  /** Seconds since the epoch. */
  now(): number {
    return Date.now() / 1000 + this.offset;
  }

  /** Runs `task` after `seconds` of simulated time; answers the cancel action. */
  after(seconds: number, task: () => void): () => void {
    const entry: Scheduled = { due: this.now() + seconds, task, timer: undefined };
    entry.timer = setTimeout(() => this.fire(entry), Math.max(0, seconds * 1000));
    entry.timer.unref?.();
    this.pending.add(entry);
    return () => this.cancel(entry);
  }

  /** Moves time forward and runs, in due order, everything that has become due. */
  advance(seconds: number): void {
    const target = this.now() + seconds;
    for (;;) {
      const due = [...this.pending].filter((entry) => entry.due <= target).sort((a, b) => a.due - b.due)[0];
      if (!due) break;
      // Step to the moment it was due, so work it schedules in turn lands at the right time.
      this.offset += Math.max(0, due.due - this.now());
      this.fire(due);
    }
    this.offset += Math.max(0, target - this.now());
  }

  /** Drops every scheduled task (a reset of the world must not let old work touch the new one). */
  cancelAll(): void {
    for (const entry of [...this.pending]) this.cancel(entry);
  }

  private fire(entry: Scheduled): void {
    if (!this.pending.delete(entry)) return;
    clearTimeout(entry.timer);
    try {
      entry.task();
    } catch (error) {
      // Scheduled work meets whatever a test put into the world; it must never stop the process.
      console.error("scheduled work failed:", error);
    }
  }

  private cancel(entry: Scheduled): void {
    clearTimeout(entry.timer);
    this.pending.delete(entry);
  }
}

interface Scheduled {
  due: number;
  task: () => void;
  timer: ReturnType<typeof setTimeout> | undefined;
}
