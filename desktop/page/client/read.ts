/**
 * The one way the page keeps a picture of the control plane fresh: every poll and every read that
 * an event or an action asks for goes through a `Reader`.
 *
 * A reader runs one kind of read (one load function). At most one is in flight; asking again while
 * it runs starts exactly one more when it ends (a trailing re-run), however often it was asked, so a
 * burst of events costs two reads, not one per event; asked through `runSoon`, events that come
 * together cost one. Answers are applied in the order the reads
 * started, and never one older than what is shown: after the user's own action (`refresh`) an
 * answer to a read sent before it is thrown away, so a late answer cannot undo what the user just
 * saw happen. A stopped reader (a view that went away, a chat that was switched) applies nothing
 * more. Each read is bounded by the request layer's time limit.
 *
 * How a view uses it:
 *   const jobs = useRead(() => ask(endpoint("schedules")), []);
 *   jobs.value        // the last good answer (undefined before the first one)
 *   jobs.refresh()    // after an action: resolves once an answer newer than the action is shown
 *   useRead(load, [chatId], { everyMs: 2500 })  // polls while the view is shown, restarts per chat
 * Shared state (the live status) makes a `Reader` of its own with `new Reader(load, apply)`.
 */
import { useEffect, useRef, useState } from "preact/hooks";
import { onTargetChange, requestTarget } from "./api";
import { usePanelShown } from "./panel-shown";
import { ignore } from "./ignore";

/** How long `runSoon` gathers asks before its read starts. */
export const GATHER_MS = 50;

export class Reader<T> {
  #running: Promise<void> | null = null;
  #gathering: ReturnType<typeof setTimeout> | undefined;
  /** The run promised to those who asked while one was in flight; started when that one ends. */
  #next: { promise: Promise<void>; start: () => void } | null = null;
  #stopped = false;
  /** Raised by `refresh`: answers to reads started under an older value are not applied. */
  #generation = 0;
  #lastStart = Number.NEGATIVE_INFINITY;
  #waiting: ReturnType<typeof setTimeout> | undefined;
  readonly #gapMs: number;
  readonly #load: () => Promise<T>;
  readonly #apply: (answer: T) => void;

  /**
   * `gapMs` spaces the starts of reads at least that far apart (a read that a stream event asks
   * for may wait that long), so a burst of events cannot make a steady stream of reads.
   */
  constructor(load: () => Promise<T>, apply: (answer: T) => void, options: { gapMs?: number } = {}) {
    this.#load = load;
    this.#apply = apply;
    this.#gapMs = options.gapMs ?? 0;
  }

  /**
   * Asks for an answer that reflects the control plane as of now. Resolves once it is applied;
   * rejects with the read's failure (nothing is applied then, the last good answer stays).
   */
  run(): Promise<void> {
    if (this.#stopped) return Promise.resolve();
    if (!this.#running && !this.#next) {
      if (this.#untilNextStart() <= 0) return this.#start();
      const promise = this.#promiseNext();
      this.#startNextAfterGap();
      return promise;
    }
    return this.#promiseNext();
  }

  /**
   * As `run`, `GATHER_MS` later, for asks whose caller does not wait for the answer: one step of
   * the agent sends several stream records at once, and all of them share one read. A failure
   * of that read is left to the next one.
   */
  runSoon(): void {
    if (this.#stopped || this.#gathering !== undefined) return;
    this.#gathering = setTimeout(() => {
      this.#gathering = undefined;
      this.run().catch(ignore);
    }, GATHER_MS);
  }

  /** The read promised to those who ask while one is in flight or waits for its gap. */
  #promiseNext(): Promise<void> {
    if (!this.#next) {
      let start = (): void => undefined;
      const promise = new Promise<void>((resolve, reject) => {
        start = () => this.#start().then(resolve, reject);
      });
      this.#next = { promise, start };
    }
    return this.#next.promise;
  }

  /**
   * As `run`, after something changed what the answer must show (the user's action): an answer to a
   * read that is in flight now is not applied, only the one after it.
   */
  refresh(): Promise<void> {
    this.#generation += 1;
    return this.run();
  }

  /** True while a read is in flight. */
  get busy(): boolean {
    return this.#running !== null;
  }

  /** No more reads start and no answer is applied from now on. */
  stop(): void {
    this.#stopped = true;
    this.#next = null;
    clearTimeout(this.#waiting);
    clearTimeout(this.#gathering);
    this.#gathering = undefined;
  }

  #untilNextStart(): number {
    return this.#lastStart + this.#gapMs - Date.now();
  }

  /** Starts the promised read once the gap since the last start has passed. */
  #startNextAfterGap(): void {
    this.#waiting = setTimeout(() => {
      this.#waiting = undefined;
      const next = this.#next;
      this.#next = null;
      if (next && !this.#stopped) next.start();
    }, this.#untilNextStart());
  }

  #start(): Promise<void> {
    this.#lastStart = Date.now();
    let loading: Promise<T>;
    try {
      loading = this.#load();
    } catch (error) {
      // A load that throws at once (a name that cannot be a path) fails like any other read.
      loading = Promise.reject(error);
    }
    const generation = this.#generation;
    const running = loading.then(
      (answer) => {
        this.#finish();
        if (!this.#stopped && generation === this.#generation) this.#apply(answer);
      },
      (error: unknown) => {
        this.#finish();
        throw error;
      },
    );
    this.#running = running;
    return running;
  }

  /** Frees the slot and starts the re-run that was asked for meanwhile; its answer comes after this one's. */
  #finish(): void {
    this.#running = null;
    if (!this.#next || this.#stopped) return;
    if (this.#untilNextStart() > 0) {
      this.#startNextAfterGap();
      return;
    }
    const next = this.#next;
    this.#next = null;
    next.start();
  }
}

export interface ReadState<T> {
  /** The last good answer; undefined until the first one. A failed read leaves it as it was. */
  value: T | undefined;
  /** The last read's failure, or null when it succeeded (or none finished yet). */
  failure: unknown;
  /** Reads again after the user's action (see `Reader.refresh`). */
  refresh: () => Promise<void>;
}

/**
 * A view's read: runs when the view appears and whenever `deps` change, and every `everyMs` while
 * the view is shown. `load` may answer null for "nothing to read now". Answers of the reads made
 * for earlier `deps` are never applied; the last good value is kept until the new one arrives.
 * Behind a collapsed panel (where views stay mounted, keeping the user's work) nothing is read and
 * nothing polls; when the panel opens again every read runs once at once and polls resume. A change
 * of the acting computer reads again, since the answers are that computer's. An answer equal to the
 * value shown changes nothing, so the view does not redraw for it.
 */
export function useRead<T>(
  load: (() => Promise<T>) | null,
  deps: readonly unknown[],
  options: { everyMs?: number } = {},
): ReadState<T> {
  const [state, setState] = useState<{ value: T | undefined; failure: unknown }>({ value: undefined, failure: null });
  const reader = useRef<Reader<T> | null>(null);
  const shown = usePanelShown();
  const target = useRequestTarget();
  useEffect(() => {
    if (!load || !shown) return undefined;
    // An answer like the one shown keeps the state as it is: a poll that finds nothing new draws nothing.
    const current = new Reader(load, (value: T) =>
      setState((old) => (old.failure === null && sameValue(old.value, value) ? old : { value, failure: null })),
    );
    reader.current = current;
    const read = (): void => {
      current.run().catch((failure: unknown) => {
        if (reader.current === current) setState((old) => ({ value: old.value, failure }));
      });
    };
    read();
    const timer = options.everyMs ? setInterval(read, options.everyMs) : undefined;
    return () => {
      current.stop();
      if (timer !== undefined) clearInterval(timer);
      if (reader.current === current) reader.current = null;
    };
    // `load` is rebuilt on every draw; `deps` say when it reads something else.
  }, [...deps, shown, target]);
  const refresh = (): Promise<void> => reader.current?.refresh() ?? Promise.resolve();
  return { value: state.value, failure: state.failure, refresh };
}

/** Whether two answers (JSON values) hold the same data. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.hasOwn(right, key) && sameValue(left[key], right[key]));
}

/** The computer requests are made for now (empty for this PC); the calling view redraws when it changes. */
export function useRequestTarget(): string {
  const [target, setTarget] = useState(requestTarget);
  useEffect(() => {
    // A change may have landed between the first draw and this subscription.
    setTarget(requestTarget());
    return onTargetChange(setTarget);
  }, []);
  return target;
}
