import { beforeEach, describe, expect, test } from "vitest";
import { ChatCard, EngineState, EventRecord, RemoteSession, Task } from "./records";
import {
  CUT_MARK,
  LINE_CHARS,
  MISFIT,
  PASSAGE_CHARS,
  PAYLOAD_CHARS,
  boundedObject,
  check,
  cutText,
  count,
  dropCounts,
  either,
  flag,
  id,
  line,
  list,
  num,
  onDrops,
  or,
  orNull,
  passage,
  record,
  resetDropCountsForTests,
  table,
  text,
  time,
  type Schema,
} from "./schema";

beforeEach(() => resetDropCountsForTests());

/** The value a schema keeps (or MISFIT) and how much it dropped on the way. */
function run<T>(schema: Schema<T>, value: unknown): [T | typeof MISFIT, number] {
  const tally = { dropped: 0 };
  return [schema(value, tally), tally.dropped];
}

describe("member schemas", () => {
  test.each<[string, Schema<unknown>, unknown, unknown]>([
    ["text", text, "a", "a"],
    ["text refuses a number", text, 5, MISFIT],
    ["id keeps text", id, "t-1", "t-1"],
    ["id writes a number as text", id, 42, "42"],
    ["id refuses an empty one", id, "", MISFIT],
    ["id refuses '.'", id, ".", MISFIT],
    ["id refuses '..'", id, "..", MISFIT],
    ["id refuses an object", id, { id: 1 }, MISFIT],
    ["num refuses NaN", num, Number.NaN, MISFIT],
    ["num refuses a numeric text", num, "5", MISFIT],
    ["count refuses a fraction", count, 1.5, MISFIT],
    ["count refuses a negative", count, -1, MISFIT],
    ["time keeps a moment", time, 1_700_000_000, 1_700_000_000],
    ["time refuses one no date can hold", time, 1e16, MISFIT],
    ["time refuses Infinity", time, Number.POSITIVE_INFINITY, MISFIT],
    ["flag refuses 1", flag, 1, MISFIT],
  ])("%s", (_, schema, value, expected) => {
    expect(run(schema, value)[0]).toEqual(expected);
  });

  test.each<[string, Schema<unknown>, unknown, unknown, number]>([
    ["a default for an absent member, not counted", or(text, "-"), undefined, "-", 0],
    ["a default for null, counted", or(text, "-"), null, "-", 1],
    ["a default for the wrong kind, counted", or(text, "-"), 5, "-", 1],
    ["null for an absent optional member", orNull(text), undefined, null, 0],
    ["null kept as null", orNull(text), null, null, 0],
    ["null for the wrong kind, counted", orNull(text), [], null, 1],
    ["a list drops the items that do not fit", list(count), [1, "x", null, 2], [1, 2], 2],
    ["a list refuses a text", list(count), "abc", MISFIT, 0],
    ["a table drops the entries that do not fit", table(text), { a: "x", b: 1 }, { a: "x" }, 1],
    ["either takes the first that fits", either(list(count), record({ n: count })), { n: 2 }, { n: 2 }, 0],
  ])("%s", (_, schema, value, expected, dropped) => {
    expect(run(schema, value)).toEqual([expected, dropped]);
  });
});

describe("records", () => {
  test("keep only the declared members; a missing required member drops the whole record", () => {
    const Thing = record({ id, note: orNull(text) });
    expect(run(Thing, { id: "a", note: "n", other: 1 })).toEqual([{ id: "a", note: "n" }, 0]);
    expect(run(Thing, { note: "n" })[0]).toBe(MISFIT);
    expect(run(Thing, [{ id: "a" }])[0]).toBe(MISFIT);
  });

  test("a member inherited from the prototype is not the record's own", () => {
    const inherited = Object.create({ id: "from-proto" }) as object;
    expect(run(record({ id }), inherited)[0]).toBe(MISFIT);
  });

  test.each([
    ["title null", { id: "t", title: null }, { title: "" }],
    ["state a number", { id: "t", state: 5 }, { state: "" }],
    ["bare id", { id: "t" }, { title: "", state: "", executor: "", updated_at: 0 }],
    ["time out of range", { id: "t", updated_at: 1e16 }, { updated_at: 0 }],
  ])("a task with %s is usable", (_, value, expected) => {
    const [task] = run(Task, value);
    expect(task).toMatchObject(expected);
  });

  test("an engine whose skills are a text keeps going with no skills", () => {
    const [engine, dropped] = run(EngineState, { model: "m", skills: { skills: "abc" }, memory: null });
    expect(engine).toMatchObject({ skills: { skills: [], archived_count: 0 }, memory: {} });
    expect(dropped).toBe(2);
  });
});

describe("check", () => {
  test("counts drops under the given name and tells its listeners", () => {
    const heard: Record<string, number>[] = [];
    const stop = onDrops((counts) => heard.push({ ...counts }));
    check(list(Task), [null, { id: "a" }], "/api/tasks");
    check(list(Task), [{ id: "b" }], "/api/tasks");
    expect(check(list(Task), {}, "/api/tasks")).toBe(MISFIT);
    stop();
    expect(dropCounts()).toEqual({ "/api/tasks": 2 });
    expect(heard).toEqual([{ "/api/tasks": 1 }, { "/api/tasks": 2 }]);
  });
});

describe("long texts are cut where they enter", () => {
  test.each<[string, Schema<string>, number]>([
    ["a line", line, LINE_CHARS],
    ["a passage", passage, PASSAGE_CHARS],
  ])("%s keeps its limit whole and cuts one more with a visible mark", (_, schema, limit) => {
    expect(run(schema, "a".repeat(limit))[0]).toBe("a".repeat(limit));
    expect(run(schema, "a".repeat(limit + 1))[0]).toBe("a".repeat(limit) + CUT_MARK);
    expect(run(schema, 5)[0]).toBe(MISFIT);
  });

  test("a cut never splits a surrogate pair", () => {
    // The pair would straddle the limit: it goes whole, leaving no lone half behind.
    const cut = cutText("a".repeat(9) + "😀" + "b", 10);
    expect(cut).toBe("a".repeat(9) + CUT_MARK);
    expect(cutText("a".repeat(8) + "😀" + "b", 10)).toBe("a".repeat(8) + "😀" + CUT_MARK);
  });

  test("records keep a line of each megabyte name, title and last line", () => {
    const huge = "x".repeat(1_000_000);
    const task = run(Task, { id: "t", title: huge, state: huge })[0] as Task;
    const session = run(RemoteSession, { id: "r", viewer_name: huge })[0] as RemoteSession;
    const card = run(ChatCard, { title: huge, purpose: huge, recent: [{ role: "user", text: huge }] })[0] as ChatCard;
    for (const value of [task.title, task.state, session.viewer_name, card.title, card.purpose, card.recent[0]?.text])
      expect(value).toBe("x".repeat(LINE_CHARS) + CUT_MARK);
  });
});

describe("an event's payload", () => {
  const size = (value: unknown): number => JSON.stringify(value).length;

  test("a small payload is kept as it came", () => {
    const payload = { to: "COMPLETED", task: { id: "t1", steps: [1, 2, 3] }, note: null };
    expect(run(boundedObject, payload)[0]).toEqual(payload);
  });

  test.each<[string, Record<string, unknown>]>([
    ["a megabyte text", { blob: "x".repeat(1_000_000), to: "COMPLETED" }],
    ["a long list", { items: Array.from({ length: 100_000 }, (_, i) => i), to: "COMPLETED" }],
    ["deep nesting", { nest: JSON.parse("[".repeat(5000) + "]".repeat(5000)) as unknown, to: "COMPLETED" }],
  ])("with %s is kept to a few kilobytes, its short members whole", (_, payload) => {
    const kept = run(boundedObject, payload)[0] as Record<string, unknown>;
    expect(size(kept)).toBeLessThan(2 * PAYLOAD_CHARS);
    expect(kept["to"]).toBe("COMPLETED");
  });

  test("with many members keeps its first ones, to a few kilobytes", () => {
    const payload = Object.fromEntries(Array.from({ length: 50_000 }, (_, i) => [`m${i}`, "v"]));
    const kept = run(boundedObject, payload)[0] as Record<string, unknown>;
    expect(size(kept)).toBeLessThan(2 * PAYLOAD_CHARS);
    expect(kept).toMatchObject({ m0: "v", m1: "v" });
  });

  test("a record of the stream keeps a line of a huge type and a bounded payload", () => {
    const value = { seq: 1, type: "task." + "y".repeat(200_000), ts: 1, payload: { blob: "x".repeat(1_000_000) } };
    const record = run(EventRecord, value)[0] as EventRecord;
    expect(record.type).toBe(("task." + "y".repeat(LINE_CHARS)).slice(0, LINE_CHARS) + CUT_MARK);
    expect(String(record.payload["blob"]).endsWith(CUT_MARK)).toBe(true);
    expect(size(record)).toBeLessThan(2 * PAYLOAD_CHARS);
  });
});
