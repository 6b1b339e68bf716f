import { useEffect, useRef, useState } from "preact/hooks";
import {
  ApiError,
  apiToken,
  giveUpPendingRequests,
  onTargetRefused,
  renewToken,
  requestAs,
  setRequestTarget,
  STATUS_READ_LIMIT_MS,
  unreachableText,
} from "./api";
import type { Schema } from "./schema";
import { Reader, sameValue } from "./read";
import { SUCCESS_GLOW_MS } from "./status-colour";
import {
  ApprovalList,
  DeviceList,
  EngineState,
  EventList,
  EventRecord,
  RunList,
  TaskList,
  type Approval,
  type Device,
  type Run,
  type Task,
} from "./records";
import { check, MISFIT, onDrops, resetDropCountsForTests } from "./schema";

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
  /** Said once when the acting computer went away and actions run on this PC again; empty otherwise. */
  readonly targetNotice: string;
  readonly engine: EngineState | null;
  readonly listening: boolean;
  /** Milliseconds since the epoch of the last finished task or agent run the stream reported. */
  readonly lastSuccess: number;
  /** What the page threw away of the control plane's answers, by request; for diagnosis. */
  readonly dropped: Readonly<Record<string, number>>;
}

export type LiveListener = (snapshot: LiveSnapshot) => void;

export const LOG_LIMIT = 400;
export const EVENTS_URL = "ws://127.0.0.1:8765/ws/events";
export const PROBE_RETRY_MS = 4000;
export const CLOSE_RETRY_MS = 3000;
export const DEVICES_POLL_MS = 30_000;
/** A stream that has not opened by then is given up and tried again. */
export const OPEN_TIME_LIMIT_MS = 10_000;
/** The close code of a stream whose token the control plane refused. */
export const REFUSED_TOKEN_CLOSE = 1008;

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
  targetNotice: "",
  engine: null,
  listening: false,
  lastSuccess: 0,
  dropped: {},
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

/**
 * The current snapshot; the calling view redraws after every `update`, or at most once per
 * `atMostEveryMs` (with the newest snapshot) for a view that need not follow every stream record.
 */
export function useLiveStatus(options: { atMostEveryMs?: number } = {}): LiveSnapshot {
  const [snapshot, setSnapshot] = useState(LiveStatus.snapshot);
  const everyMs = options.atMostEveryMs ?? 0;
  useEffect(() => {
    // With a pace, a burst of updates redraws the view once per `everyMs`, with the newest snapshot.
    let timer: ReturnType<typeof setTimeout> | undefined;
    let shownAt = 0;
    const showNewest = (): void => {
      timer = undefined;
      shownAt = Date.now();
      setSnapshot(LiveStatus.snapshot);
    };
    const paced = (): void => {
      timer ??= setTimeout(showNewest, Math.max(0, shownAt + everyMs - Date.now()));
    };
    const unsubscribe = LiveStatus.subscribe(everyMs ? paced : setSnapshot);
    // An update may have landed between the first draw and this subscription.
    setSnapshot(LiveStatus.snapshot);
    return () => {
      unsubscribe();
      clearTimeout(timer);
    };
  }, [everyMs]);
  return snapshot;
}

/**
 * What `select` picks from the snapshot, for a view that shows only that: it redraws when the
 * picked value changes (compared by value), not at every stream record. `select` may read the
 * clock (the status colour does): every update of the live status looks again.
 */
export function useLiveSelection<T>(select: (snapshot: LiveSnapshot) => T): T {
  const picked = select(LiveStatus.snapshot);
  const [, setShown] = useState<unknown>(picked);
  const latest = useRef(select);
  latest.current = select;
  useEffect(() => {
    const look = (snapshot: LiveSnapshot): void => {
      try {
        const next = latest.current(snapshot);
        setShown((old: unknown) => (sameValue(old, next) ? old : next));
      } catch {
        // Drawn again, the view meets the fault itself, where its boundary shows it.
        setShown({});
      }
    };
    // An update may have landed between the first draw and this subscription.
    look(LiveStatus.snapshot);
    return LiveStatus.subscribe(look);
  }, []);
  return picked;
}

/**
 * The user's choice of the computer actions run on (empty for this PC). A new choice re-reads the
 * shared lists; views re-read what they show through `useRead`, which follows the target.
 */
export function setTarget(name: string): void {
  const changed = name !== LiveStatus.snapshot.target;
  setRequestTarget(name);
  LiveStatus.update({ target: name, targetNotice: "" });
  if (changed) rereadShared();
}

/** What the page says once when the acting computer was removed. */
export const targetRemovedText = (name: string): string => `${name} was removed — acting on This PC again`;

export function dismissTargetNotice(): void {
  if (LiveStatus.snapshot.targetNotice) LiveStatus.update({ targetNotice: "" });
}

/**
 * Goes back to this PC when the acting computer is no longer among `devices` (removed here, from
 * another device, or unknown to the control plane), says so once and re-reads everything: while
 * the target names a computer that is gone, the control plane refuses every request made for it.
 */
function forgetTargetIfGone(devices: readonly Device[]): void {
  const { target } = LiveStatus.snapshot;
  if (!target || devices.some((device) => device.name === target)) return;
  setRequestTarget("");
  LiveStatus.update({ target: "", targetNotice: targetRemovedText(target) });
  rereadShared();
}

function rereadShared(): void {
  readers.work.refresh().catch(ignore);
  readers.devices.refresh().catch(ignore);
}

export function setListening(listening: boolean): void {
  LiveStatus.update({ listening });
}

/**
 * One of the live status's own small reads. These are what decide whether the control plane is
 * working, so they are given up soon: a control plane that cannot answer them in time is not.
 */
function statusRead<T>(schema: Schema<T>, path: string, withTarget = true): Promise<T> {
  return requestAs(schema, "GET", path, undefined, { timeLimitMs: STATUS_READ_LIMIT_MS, withTarget });
}

async function readWork(): Promise<Pick<LiveSnapshot, "tasks" | "approvals" | "runs">> {
  const [tasks, approvals, runs] = await Promise.all([
    statusRead(TaskList, "/api/tasks?active=false"),
    statusRead(ApprovalList, "/api/approvals"),
    statusRead(RunList, "/api/claude/runs"),
  ]);
  return { tasks, approvals, runs };
}

async function readDevices(): Promise<Pick<LiveSnapshot, "devices" | "engine">> {
  const [answer, engine] = await Promise.all([
    statusRead(DeviceList, "/api/devices"),
    statusRead(EngineState, "/api/engine"),
  ]);
  return { devices: answer, engine };
}

function createReaders() {
  return {
    work: new Reader(readWork, (lists) => LiveStatus.update({ ...lists, online: true, error: "" })),
    devices: new Reader(readDevices, (answer) => {
      LiveStatus.update(answer);
      forgetTargetIfGone(answer.devices);
    }),
    // The device list asked for without the target, which a control plane that no longer knows the
    // target refuses to take.
    targetCheck: new Reader(
      () => statusRead(DeviceList, "/api/devices", false),
      (devices) => {
        LiveStatus.update({ devices });
        forgetTargetIfGone(devices);
      },
    ),
  };
}

let readers = createReaders();

/**
 * Re-reads tasks, approvals and runs; a failure updates nothing and reaches the caller. Calls while a
 * read is on its way share one more read after it, whose answer is the one shown (see `Reader`).
 */
export function refreshWork(): Promise<void> {
  return readers.work.refresh();
}

/** Re-reads devices and the engine state; a failure updates nothing and reaches the caller. */
export function refreshDevices(): Promise<void> {
  return readers.devices.refresh();
}

onDrops((dropped) => LiveStatus.update({ dropped }));

// A 409 to a request made for the acting computer may mean it is gone: check the device list.
onTargetRefused((name) => {
  if (name === LiveStatus.snapshot.target) readers.targetCheck.run().catch(ignore);
});

const ignore = (): void => undefined;

const DEVICE_PREFIXES = ["device.", "estop.", "memory.", "skill.", "cron."];

function isSuccess(record: EventRecord): boolean {
  return (
    (record.type === "task.state_changed" && record.payload["to"] === "COMPLETED") || record.type === "claude.completed"
  );
}

let greenEnds: ReturnType<typeof setTimeout> | undefined;

/**
 * The green of a success lasts a while and then gives way: the views that show the colour redraw
 * when it ends, since nothing else may redraw them meanwhile (a poll that finds nothing new draws
 * nothing).
 */
function endGreenLater(): void {
  clearTimeout(greenEnds);
  greenEnds = setTimeout(() => {
    greenEnds = undefined;
    LiveStatus.update({});
  }, SUCCESS_GLOW_MS);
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
  const record = check(EventRecord, value, "stream");
  if (record === MISFIT) return null;
  const payload = (value as { payload?: unknown }).payload;
  if (record.type === "task.state_changed" && (typeof payload !== "object" || payload === null)) return null;
  return record;
}

let started = false;
/** The newest record seen: the stream resumes after it. */
let lastSeq = 0;
/** Whether a connection has already begun: only the first one skips what was sent before the page started. */
let connectedBefore = false;
/** The token of the last handshake; another one means the control plane started again. */
let handshakeToken = "";

const logKeys = new WeakMap<EventRecord, number>();
let lastLogKey = 0;

/**
 * A key for a record of the log that never repeats in this page. `seq` starts again when the
 * control plane restarts, so the log can hold two records with the same one.
 */
export function logKey(record: EventRecord): number {
  let key = logKeys.get(record);
  if (key === undefined) {
    key = ++lastLogKey;
    logKeys.set(record, key);
  }
  return key;
}

/** Appends one record to the log and starts the refreshes its type asks for. */
export function takeRecord(record: EventRecord): void {
  lastSeq = Math.max(lastSeq, record.seq);
  const { log, tick } = LiveStatus.snapshot;
  const kept = log.length >= LOG_LIMIT ? log.slice(log.length - LOG_LIMIT + 1) : log.slice();
  kept.push(record);
  if (isSuccess(record)) {
    LiveStatus.update({ log: kept, tick: tick + 1, lastSuccess: Date.now() });
    endGreenLater();
  } else {
    LiveStatus.update({ log: kept, tick: tick + 1 });
  }
  // A burst of records costs at most two reads of each kind (see `Reader.run`).
  if (DEVICE_PREFIXES.some((prefix) => record.type.startsWith(prefix))) readers.devices.run().catch(ignore);
  if (!record.type.startsWith("run.") && !record.type.startsWith("claude.output")) readers.work.run().catch(ignore);
}

/**
 * The newest record the control plane holds. On the first connection the stream starts after it
 * (the page shows what happens from now on). On a reconnect it only tells whether the control plane
 * started again: its numbers then begin anew below ours, and the stream must start over from 0
 * instead of waiting for numbers it will not reach for a long time. Otherwise the stream resumes
 * after the last record seen, so nothing sent while it was down is lost.
 */
async function probeNewest(): Promise<void> {
  const probe = await statusRead(EventList, "/api/events?since=0&limit=1");
  const newest = probe[probe.length - 1]?.seq ?? 0;
  if (!connectedBefore) lastSeq = Math.max(lastSeq, newest);
  else if (newest < lastSeq) lastSeq = 0;
  connectedBefore = true;
}

async function connect(): Promise<void> {
  try {
    await refreshWork();
    refreshDevices().catch(ignore);
    await probeNewest();
  } catch (error) {
    // Nothing came back (refused, or not in time): the control plane is not working, and nothing
    // else waits for it either. Any other answer is shown as it is.
    const silent = error instanceof ApiError && error.status === 0;
    if (silent) giveUpPendingRequests();
    const text = silent ? unreachableText() : error instanceof ApiError ? error.message : String(error);
    LiveStatus.update({ online: false, error: text });
    setTimeout(() => void connect(), PROBE_RETRY_MS);
    return;
  }
  follow();
}

function follow(): void {
  let closed = false;
  let sentToken = "";
  const closedNow = (code?: number): void => {
    if (closed) return;
    closed = true;
    // A refused token is asked of the shell again before the next attempt.
    if (code === REFUSED_TOKEN_CLOSE && sentToken) void renewToken(sentToken);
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
  // A connection that never opens (a control plane that hangs) would keep the page waiting for ever.
  const opening = setTimeout(() => socket.close(), OPEN_TIME_LIMIT_MS);
  socket.onopen = () => {
    clearTimeout(opening);
    apiToken().then(
      (token) => {
        // A new token means a new control plane, whose numbers started again.
        if (handshakeToken && token !== handshakeToken) lastSeq = 0;
        handshakeToken = token;
        sentToken = token;
        socket.send(JSON.stringify({ token, since: lastSeq }));
      },
      () => socket.close(),
    );
  };
  socket.onmessage = (message: MessageEvent) => {
    const record = parseRecord(message.data);
    if (record) takeRecord(record);
  };
  socket.onclose = (event: CloseEvent) => {
    clearTimeout(opening);
    closedNow(event?.code);
  };
}

/** Starts the refreshes, the event stream and the 30-second devices poll, once per page. */
export function startEventStream(): void {
  if (started) return;
  started = true;
  lastSeq = 0;
  void connect();
  setInterval(() => readers.devices.run().catch(ignore), DEVICES_POLL_MS);
}

/** Test seam: forgets the stream so a test can start it afresh (timers are the test's to fake). */
export function resetLiveStatusForTests(): void {
  started = false;
  lastSeq = 0;
  connectedBefore = false;
  handshakeToken = "";
  readers.work.stop();
  readers.devices.stop();
  readers.targetCheck.stop();
  readers = createReaders();
  clearTimeout(greenEnds);
  greenEnds = undefined;
  LiveStatus.reset();
  resetDropCountsForTests();
}
