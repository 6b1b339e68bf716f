/**
 * Small schemas that check what the control plane sends, once, where it enters the page.
 *
 * How a view uses it: describe the record in `client/records.ts` with `record({ … })` and the
 * member schemas below, name its type with `Infer<typeof …>`, and read it with
 * `ask(endpoint(…))` once its endpoint names it in `client/contract.ts` (or `useRead` from `client/read.ts`).
 * The view then works with a record of exactly that shape: members it did not declare are not
 * there, required members are present and of the right kind, optional ones are null or filled
 * with the given default.
 *
 * What does not fit is thrown away, never passed on: a record missing a required member is dropped
 * from its list, a member of the wrong kind gets its default. Each drop is counted under the
 * record's name (`dropCounts`), and the live status shows the counts for diagnosis. An answer
 * whose outer shape does not fit at all (an object where a list belongs) fails the request.
 */

/** The mark of a value that does not fit its schema. */
export const MISFIT: unique symbol = Symbol("misfit");
export type Misfit = typeof MISFIT;

/** Counts what one check threw away. */
export interface Tally {
  dropped: number;
}

/** Answers the value to keep, or `MISFIT`; adds to the tally whatever it drops on the way. */
export type Schema<T> = (value: unknown, tally: Tally) => T | Misfit;

export type Infer<S> = S extends Schema<infer T> ? T : never;

/** An object that is not a list (nor null): a JSON object. */
export const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Any text. */
export const text: Schema<string> = (value) => (typeof value === "string" ? value : MISFIT);

/**
 * How much of an outside text the page keeps where it shows it. A card shows a line or two of a
 * name, title or last line; a field with "Show all" shows a passage. What is longer is cut here,
 * where it enters, so no view lays out (and no list keeps) megabytes of one field.
 */
export const LINE_CHARS = 300;
export const PASSAGE_CHARS = 4000;
/** Ends a text that was cut. */
export const CUT_MARK = "…";

/**
 * The text cut to `limit` characters with `CUT_MARK` at the end; never splits a surrogate pair.
 * The cut is a copy of its own: a plain slice would keep the whole text alive behind it.
 */
export function cutText(value: string, limit: number): string {
  if (value.length <= limit) return value;
  let end = limit;
  const last = value.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return JSON.parse(JSON.stringify(value.slice(0, end) + CUT_MARK)) as string;
}

/** A text shown as a name, title or line: cut to `LINE_CHARS`. */
export const line: Schema<string> = (value) => (typeof value === "string" ? cutText(value, LINE_CHARS) : MISFIT);

/** A text shown as a passage (with "Show all" or in a scrolling block): cut to `PASSAGE_CHARS`. */
export const passage: Schema<string> = (value) => (typeof value === "string" ? cutText(value, PASSAGE_CHARS) : MISFIT);

/**
 * An id: text, or a number written as text (some ids come as numbers). Empty, "." and ".." are no
 * ids: in a request path they would name the list or another resource.
 */
export const id: Schema<string> = (value) => {
  if (typeof value === "string") return value === "" || value === "." || value === ".." ? MISFIT : value;
  return typeof value === "number" && Number.isFinite(value) ? String(value) : MISFIT;
};

/** A finite number. */
export const num: Schema<number> = (value) => (typeof value === "number" && Number.isFinite(value) ? value : MISFIT);

/** A whole number from 0 up (sequence numbers, counts). */
export const count: Schema<number> = (value) =>
  typeof value === "number" && Number.isSafeInteger(value) && value >= 0 ? value : MISFIT;

/** Seconds since the epoch that a date can hold (about ±270,000 years); others would break every clock text. */
const LAST_DATE_SECONDS = 8.64e12;
export const time: Schema<number> = (value) =>
  typeof value === "number" && Number.isFinite(value) && Math.abs(value) <= LAST_DATE_SECONDS ? value : MISFIT;

export const flag: Schema<boolean> = (value) => (typeof value === "boolean" ? value : MISFIT);

/** An object whose members the reader checks itself (an event's payload). */
export const anyObject: Schema<Readonly<Record<string, unknown>>> = (value) => (isPlainObject(value) ? value : MISFIT);

/** What a payload keeps: about this many characters in all, nested at most this deep. */
export const PAYLOAD_CHARS = 4000;
const PAYLOAD_DEPTH = 6;

/**
 * A JSON value cut to about `budget.left` characters of JSON: each text to what is left (a line at least,
 * a passage at most), lists and objects to their first entries while the budget lasts, nesting
 * below `PAYLOAD_DEPTH` emptied. Short members (a state, a path) survive a huge one beside them.
 */
function boundedValue(value: unknown, budget: { left: number }, depth: number): unknown {
  if (typeof value === "string") {
    const kept = cutText(value, Math.max(LINE_CHARS, Math.min(PASSAGE_CHARS, budget.left)));
    budget.left -= kept.length + 2;
    return kept;
  }
  budget.left -= 8;
  if (typeof value !== "object" || value === null) return value;
  if (depth >= PAYLOAD_DEPTH) return Array.isArray(value) ? [] : {};
  if (Array.isArray(value)) {
    const kept: unknown[] = [];
    for (const each of value) {
      if (budget.left <= 0) break;
      kept.push(boundedValue(each, budget, depth + 1));
    }
    return kept;
  }
  // Small members first, so that a huge one cannot use up what they need; the order stays.
  const entries = Object.entries(value).filter(([name]) => name.length <= LINE_CHARS);
  const small = (each: unknown): boolean =>
    typeof each === "string" ? each.length <= LINE_CHARS : typeof each !== "object" || each === null;
  const taken = new Map<string, unknown>();
  for (const pass of [true, false]) {
    for (const [name, each] of entries) {
      if (small(each) !== pass || budget.left <= 0) continue;
      budget.left -= name.length + 4;
      taken.set(name, boundedValue(each, budget, depth + 1));
    }
  }
  const kept: Record<string, unknown> = {};
  for (const [name] of entries) if (taken.has(name)) kept[name] = taken.get(name);
  return kept;
}

/** An object kept to about `PAYLOAD_CHARS` characters (an event's payload, of which the log keeps 400). */
export const boundedObject: Schema<Readonly<Record<string, unknown>>> = (value) =>
  isPlainObject(value)
    ? (boundedValue(value, { left: PAYLOAD_CHARS }, 0) as Readonly<Record<string, unknown>>)
    : MISFIT;

/** An optional member: absent or null gives null; a value of the wrong kind is dropped and gives null. */
export function orNull<T>(schema: Schema<T>): Schema<T | null> {
  return (value, tally) => {
    if (value === undefined || value === null) return null;
    const checked = schema(value, tally);
    if (checked !== MISFIT) return checked;
    tally.dropped += 1;
    return null;
  };
}

/** A member with a default: absent gives the default; null or a value of the wrong kind is dropped and gives it. */
export function or<T>(schema: Schema<T>, fallback: T): Schema<T> {
  return (value, tally) => {
    if (value === undefined) return fallback;
    const checked = value === null ? MISFIT : schema(value, tally);
    if (checked !== MISFIT) return checked;
    tally.dropped += 1;
    return fallback;
  };
}

/** A list; items that do not fit are dropped. Anything but a list does not fit. */
export function list<T>(item: Schema<T>): Schema<T[]> {
  return (value, tally) => {
    if (!Array.isArray(value)) return MISFIT;
    const kept: T[] = [];
    for (const each of value) {
      const checked = item(each, tally);
      if (checked === MISFIT) tally.dropped += 1;
      else kept.push(checked);
    }
    return kept;
  };
}

/** An object used as a table (name → value); entries that do not fit are dropped. */
export function table<T>(entry: Schema<T>): Schema<Record<string, T>> {
  return (value, tally) => {
    if (!isPlainObject(value)) return MISFIT;
    const kept: Record<string, T> = {};
    for (const [name, each] of Object.entries(value)) {
      const checked = entry(each, tally);
      if (checked === MISFIT) tally.dropped += 1;
      else kept[name] = checked;
    }
    return kept;
  };
}

type Shape = Record<string, Schema<unknown>>;
export type RecordOf<S extends Shape> = { [K in keyof S]: Infer<S[K]> };

/** A record with the given members and no others; it does not fit when a member without a default does not. */
export function record<S extends Shape>(shape: S): Schema<RecordOf<S>> {
  const members = Object.entries(shape);
  return (value, tally) => {
    if (!isPlainObject(value)) return MISFIT;
    const kept: Record<string, unknown> = {};
    for (const [name, schema] of members) {
      const checked = schema(Object.hasOwn(value, name) ? value[name] : undefined, tally);
      if (checked === MISFIT) return MISFIT;
      kept[name] = checked;
    }
    return kept as RecordOf<S>;
  };
}

/** The first schema that fits (an answer that comes in two shapes). */
export function either<A, B>(first: Schema<A>, second: Schema<B>): Schema<A | B> {
  return (value, tally) => {
    const trial: Tally = { dropped: 0 };
    const checked = first(value, trial);
    if (checked !== MISFIT) {
      tally.dropped += trial.dropped;
      return checked;
    }
    return second(value, tally);
  };
}

/** Turns a checked value into another (unwrapping `{ jobs: […] }` to the list, say). */
export function map<A, B>(schema: Schema<A>, change: (value: A) => B): Schema<B> {
  return (value, tally) => {
    const checked = schema(value, tally);
    return checked === MISFIT ? MISFIT : change(checked);
  };
}

// ---- drop counts ----

const counts = new Map<string, number>();
const countListeners = new Set<(counts: Readonly<Record<string, number>>) => void>();

/** What has been thrown away since the page started, by record name. */
export function dropCounts(): Readonly<Record<string, number>> {
  return Object.fromEntries(counts);
}

/** Calls the listener after every check that dropped something; returns the action that removes it. */
export function onDrops(listener: (counts: Readonly<Record<string, number>>) => void): () => void {
  countListeners.add(listener);
  return () => void countListeners.delete(listener);
}

/**
 * Checks one answer against its schema. Drops are counted under `name`; an answer that does not
 * fit at all answers `MISFIT` (the caller turns that into its own failure).
 */
export function check<T>(schema: Schema<T>, value: unknown, name: string): T | Misfit {
  const tally: Tally = { dropped: 0 };
  const checked = schema(value, tally);
  const dropped = tally.dropped + (checked === MISFIT ? 1 : 0);
  if (dropped > 0) {
    counts.set(name, (counts.get(name) ?? 0) + dropped);
    const now = dropCounts();
    for (const listener of [...countListeners]) listener(now);
  }
  return checked;
}

/** Test seam: forgets the counts. */
export function resetDropCountsForTests(): void {
  counts.clear();
}
