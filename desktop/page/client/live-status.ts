import { useEffect, useRef, useState } from "preact/hooks";
import { onTargetRefused, setRequestTarget, statusRead } from "./api";
import { usePanelShown } from "./panel-shown";
import { endpoint } from "./contract";
import { EventStream } from "./event-stream";
import { Reader, sameValue } from "./read";
import { SUCCESS_GLOW_MS } from "./status-colour";
import type { Approval, Device, EngineState, EventRecord, Run, Task } from "./records";
import { onDrops, resetDropCountsForTests } from "./schema";
import { ignore } from "./ignore";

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
 * Behind a collapsed panel the view does not follow; it draws the newest snapshot when the panel
 * opens again.
 */
export function useLiveStatus(options: { atMostEveryMs?: number } = {}): LiveSnapshot {
  const [snapshot, setSnapshot] = useState(LiveStatus.snapshot);
  const everyMs = options.atMostEveryMs ?? 0;
  const shown = usePanelShown();
  // The first draw after the panel opens shows the newest snapshot already, so that what the view
  // reads for it is read once, not once for the old snapshot and again for the new one.
  const wasShown = useRef(shown);
  const drawn = shown && !wasShown.current ? LiveStatus.snapshot : snapshot;
  wasShown.current = shown;
  useEffect(() => {
    if (!shown) return undefined;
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
  }, [everyMs, shown]);
  return drawn;
}

/**
 * What `select` picks from the snapshot, for a view that shows only that: it redraws when the
 * picked value changes (compared by value), not at every stream record. `select` may read the
 * clock (the status colour does): every update of the live status looks again. Behind a collapsed
 * panel the view does not look; it looks again when the panel opens.
 */
export function useLiveSelection<T>(select: (snapshot: LiveSnapshot) => T): T {
  const picked = select(LiveStatus.snapshot);
  const [, setShown] = useState<unknown>(picked);
  const latest = useRef(select);
  latest.current = select;
  const panelShown = usePanelShown();
  useEffect(() => {
    if (!panelShown) return undefined;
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
  }, [panelShown]);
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

async function readWork(): Promise<Pick<LiveSnapshot, "tasks" | "approvals" | "runs">> {
  const [tasks, approvals, runs] = await Promise.all([
    statusRead(endpoint("tasks", {}, { active: false })),
    statusRead(endpoint("approvals")),
    statusRead(endpoint("runs")),
  ]);
  return { tasks, approvals, runs };
}

async function readDevices(): Promise<Pick<LiveSnapshot, "devices" | "engine">> {
  const [answer, engine] = await Promise.all([statusRead(endpoint("devices")), statusRead(endpoint("engine"))]);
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
      () => statusRead(endpoint("devices"), false),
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

/** Appends one record of the stream to the log and starts the refreshes its type asks for. */
function takeRecord(record: EventRecord): void {
  const { log, tick } = LiveStatus.snapshot;
  const kept = log.length >= LOG_LIMIT ? log.slice(log.length - LOG_LIMIT + 1) : log.slice();
  kept.push(record);
  if (isSuccess(record)) {
    LiveStatus.update({ log: kept, tick: tick + 1, lastSuccess: Date.now() });
    endGreenLater();
  } else {
    LiveStatus.update({ log: kept, tick: tick + 1 });
  }
  // Records that come together share one read of each kind; a long burst costs at most two more.
  if (DEVICE_PREFIXES.some((prefix) => record.type.startsWith(prefix))) readers.devices.runSoon();
  if (!record.type.startsWith("run.") && !record.type.startsWith("claude.output")) readers.work.runSoon();
}

/** The stream that keeps the picture fresh; one per page. */
let stream: EventStream | undefined;

/** Starts the refreshes, the event stream and the 30-second devices poll, once per page. */
export function startEventStream(): void {
  if (stream) return;
  stream = new EventStream({
    async prepare() {
      await refreshWork();
      refreshDevices().catch(ignore);
    },
    take: takeRecord,
    down: (error) => LiveStatus.update(error === undefined ? { online: false } : { online: false, error }),
  });
  stream.start();
  setInterval(() => readers.devices.run().catch(ignore), DEVICES_POLL_MS);
}

/** Test seam: forgets the stream so a test can start it afresh (timers are the test's to fake). */
export function resetLiveStatusForTests(): void {
  stream?.stop();
  stream = undefined;
  readers.work.stop();
  readers.devices.stop();
  readers.targetCheck.stop();
  readers = createReaders();
  clearTimeout(greenEnds);
  greenEnds = undefined;
  LiveStatus.reset();
  resetDropCountsForTests();
}
