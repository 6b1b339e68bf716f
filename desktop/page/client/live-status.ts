import { useEffect, useState } from "preact/hooks";
import { ApiError, apiToken, request, setRequestTarget } from "./api";
import type { Approval, Device, EngineState, EventRecord, Run, Task } from "./records";

/** The page's one shared picture of the control plane; replaced as a whole on every change. */
export interface LiveSnapshot {
  readonly online: boolean;
  readonly error: string;
  readonly tick: number;
  readonly log: readonly EventRecord[];
  readonly tasks: readonly Task[];
  readonly approvals: readonly Approval[];
  readonly runs: readonly Run[];
  readonly devices: readonly Device[];
  readonly target: string;
  readonly engine: EngineState | null;
  readonly listening: boolean;
  /** Milliseconds since the epoch of the last finished task or agent run the stream reported. */
  readonly lastSuccess: number;
}

export type LiveListener = (snapshot: LiveSnapshot) => void;

export const LOG_LIMIT = 400;
export const EVENTS_URL = "ws://127.0.0.1:8765/ws/events";
export const PROBE_RETRY_MS = 4000;
export const CLOSE_RETRY_MS = 3000;
export const DEVICES_POLL_MS = 30_000;

const INITIAL: LiveSnapshot = Object.freeze({
  online: false,
  error: "",
  tick: 0,
  log: [],
  tasks: [],
  approvals: [],
  runs: [],
  devices: [],
  target: "",
  engine: null,
  listening: false,
  lastSuccess: 0,
});

function createStore() {
  let snapshot = INITIAL;
  const listeners: LiveListener[] = [];
  return {
    get snapshot(): LiveSnapshot {
      return snapshot;
    },
    update(changes: Partial<LiveSnapshot>): void {
      snapshot = Object.freeze({ ...snapshot, ...changes });
      // A copy: a listener that unsubscribes while called must not skip the next one.
      for (const listener of listeners.slice()) listener(snapshot);
    },
    subscribe(listener: LiveListener): () => void {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
    /** Test seam: back to the state of a fresh page. */
    reset(): void {
      snapshot = INITIAL;
      listeners.length = 0;
    },
  };
}

export const LiveStatus = createStore();

/** The current snapshot; the calling view redraws after every `update`. */
export function useLiveStatus(): LiveSnapshot {
  const [snapshot, setSnapshot] = useState(LiveStatus.snapshot);
  useEffect(() => {
    const unsubscribe = LiveStatus.subscribe(setSnapshot);
    // An update may have landed between the first draw and this subscription.
    setSnapshot(LiveStatus.snapshot);
    return unsubscribe;
  }, []);
  return snapshot;
}

export function setTarget(name: string): void {
  setRequestTarget(name);
  LiveStatus.update({ target: name });
}

export function setListening(listening: boolean): void {
  LiveStatus.update({ listening });
}

/** Re-reads tasks, approvals and runs; a failure updates nothing and reaches the caller. */
export async function refreshWork(): Promise<void> {
  const [tasks, approvals, runs] = await Promise.all([
    request<Task[]>("GET", "/api/tasks?active=false"),
    request<Approval[]>("GET", "/api/approvals"),
    request<Run[]>("GET", "/api/claude/runs"),
  ]);
  LiveStatus.update({
    tasks: listOf(tasks),
    approvals: listOf(approvals),
    runs: listOf(runs),
    online: true,
    error: "",
  });
}

/** Re-reads devices and the engine state; a failure updates nothing and reaches the caller. */
export async function refreshDevices(): Promise<void> {
  const [devices, engine] = await Promise.all([
    request<Device[] | { devices?: Device[] }>("GET", "/api/devices"),
    request<EngineState>("GET", "/api/engine"),
  ]);
  const list = Array.isArray(devices) ? devices : listOf(devices?.devices);
  LiveStatus.update({ devices: list, engine: engine ?? null });
}

function listOf<T>(value: T[] | null | undefined): T[] {
  return Array.isArray(value) ? value : [];
}

const ignore = (): void => undefined;

const DEVICE_PREFIXES = ["device.", "estop.", "memory.", "skill.", "cron."];

function isSuccess(record: EventRecord): boolean {
  return (
    (record.type === "task.state_changed" && record.payload["to"] === "COMPLETED") || record.type === "claude.completed"
  );
}

/** Parses one stream message; answers null for anything that is not a usable record. */
export function parseRecord(text: unknown): EventRecord | null {
  if (typeof text !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const record = value as Partial<EventRecord>;
  if (typeof record.type !== "string") return null;
  const hasPayload = typeof record.payload === "object" && record.payload !== null;
  if (!hasPayload && record.type === "task.state_changed") return null;
  return {
    seq: typeof record.seq === "number" ? record.seq : 0,
    type: record.type,
    ts: typeof record.ts === "number" ? record.ts : 0,
    payload: hasPayload ? (record.payload as Record<string, unknown>) : {},
  };
}

let started = false;
let lastSeq = 0;

/** Appends one record to the log and starts the refreshes its type asks for. */
export function takeRecord(record: EventRecord): void {
  lastSeq = Math.max(lastSeq, record.seq);
  const { log, tick } = LiveStatus.snapshot;
  const kept = log.length >= LOG_LIMIT ? log.slice(log.length - LOG_LIMIT + 1) : log.slice();
  kept.push(record);
  LiveStatus.update(
    isSuccess(record) ? { log: kept, tick: tick + 1, lastSuccess: Date.now() } : { log: kept, tick: tick + 1 },
  );
  if (DEVICE_PREFIXES.some((prefix) => record.type.startsWith(prefix))) refreshDevices().catch(ignore);
  if (!record.type.startsWith("run.") && !record.type.startsWith("claude.output")) refreshWork().catch(ignore);
}

async function connect(): Promise<void> {
  try {
    await refreshWork();
    refreshDevices().catch(ignore);
    const probe = await request<EventRecord[]>("GET", "/api/events?since=0&limit=1");
    const newest = Array.isArray(probe) ? probe[probe.length - 1] : undefined;
    if (newest && typeof newest.seq === "number") lastSeq = Math.max(lastSeq, newest.seq);
  } catch (error) {
    LiveStatus.update({ online: false, error: error instanceof ApiError ? error.message : String(error) });
    setTimeout(() => void connect(), PROBE_RETRY_MS);
    return;
  }
  follow();
}

function follow(): void {
  let closed = false;
  const closedNow = (): void => {
    if (closed) return;
    closed = true;
    LiveStatus.update({ online: false });
    setTimeout(() => void connect(), CLOSE_RETRY_MS);
  };
  let socket: WebSocket;
  try {
    socket = new WebSocket(EVENTS_URL);
  } catch {
    closedNow();
    return;
  }
  socket.onopen = () => {
    apiToken().then(
      (token) => socket.send(JSON.stringify({ token, since: lastSeq })),
      () => socket.close(),
    );
  };
  socket.onmessage = (message: MessageEvent) => {
    const record = parseRecord(message.data);
    if (record) takeRecord(record);
  };
  socket.onclose = closedNow;
}

/** Starts the refreshes, the event stream and the 30-second devices poll, once per page. */
export function startEventStream(): void {
  if (started) return;
  started = true;
  lastSeq = 0;
  void connect();
  setInterval(() => refreshDevices().catch(ignore), DEVICES_POLL_MS);
}

/** Test seam: forgets the stream so a test can start it afresh (timers are the test's to fake). */
export function resetLiveStatusForTests(): void {
  started = false;
  lastSeq = 0;
  LiveStatus.reset();
}
