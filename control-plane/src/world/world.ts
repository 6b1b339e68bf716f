import type { Clock } from "../clock.js";
import type { EventLog, EventRecord } from "../events.js";
import { HttpError } from "../http.js";
import { seedWorld } from "./seed.js";
import type { WorldData } from "./types.js";

/** The event a wholesale replacement of a collection stands for, so the panel re-reads what changed. */
const REPLACE_EVENTS: Partial<Record<keyof WorldData, string>> = {
  tasks: "task.updated",
  approvals: "approval.updated",
  runs: "claude.updated",
  devices: "device.updated",
  engine: "estop.changed",
  skills: "skill.updated",
  schedules: "cron.updated",
  memory: "memory.updated",
  conversations: "conversation.updated",
  chat_cards: "chat.cards_updated",
  remote_requests: "remote.updated",
  remote_sessions: "remote.updated",
  remote_chat: "remote.chat",
  connection_log: "device.log_updated",
};

/**
 * The simulator's in-memory world. Every change goes through `change`, which applies it and
 * emits the event the panel reacts to, so no change can forget its event.
 */
export class World {
  data: WorldData;
  private nextId = 2000;

  constructor(
    readonly events: EventLog,
    readonly clock: Clock,
    /** The simulated user's home folder inside the file sandbox. */
    readonly home: string,
  ) {
    this.data = seedWorld(clock.now(), home);
  }

  now(): number {
    return Math.round(this.clock.now());
  }

  /** A fresh identifier; never reused, not even across resets. */
  id(prefix: string): string {
    return `${prefix}-${this.nextId++}`;
  }

  /** Applies `mutate` to the world and emits one event describing it. */
  change(type: string, payload: Record<string, unknown>, mutate?: (data: WorldData) => void): EventRecord {
    mutate?.(this.data);
    return this.events.emit(type, payload, this.clock.now());
  }

  /** Reseeds the world and drops every piece of work still scheduled on the old one. */
  reset(): void {
    this.clock.cancelAll();
    this.data = seedWorld(this.clock.now(), this.home);
    this.events.emit("world.reset", {}, this.clock.now());
  }

  /** Replaces one collection as a test asks; a list replaces a list, an object an object. */
  replace(name: string, value: unknown): void {
    if (!Object.hasOwn(this.data, name)) throw new HttpError(404, `no collection named ${name}`);
    const key = name as keyof WorldData;
    const current = this.data[key];
    const wantsList = Array.isArray(current);
    if (wantsList !== Array.isArray(value) || value === null || typeof value !== "object")
      throw new HttpError(422, `${name} must be a JSON ${wantsList ? "list" : "object"}`);
    if (
      wantsList &&
      (value as unknown[]).some((item) => item === null || typeof item !== "object" || Array.isArray(item))
    )
      throw new HttpError(422, `${name} must be a list of JSON objects`);
    this.change(REPLACE_EVENTS[key] ?? `${name}.updated`, { collection: name }, (data) => {
      (data as unknown as Record<string, unknown>)[key] = value;
    });
  }
}
