import { describe, expect, test } from "vitest";
import { EventLog, LOG_BYTES, LOG_RECORDS } from "./events.js";

/** A payload whose record takes about `kb` kilobytes of JSON. */
const sized = (kb: number) => ({ blob: "b".repeat(kb * 1024) });
const seqs = (log: EventLog, since = 0) => log.after(since).map((record) => record.seq);

describe("the event log keeps the newest records within a count and a size", () => {
  test("ordinary records: the newest 5,000 are kept, in order", () => {
    const log = new EventLog();
    for (let i = 0; i < LOG_RECORDS + 20; i++) log.emit("task.progress", { i });
    expect(log.stored.records).toBe(LOG_RECORDS);
    expect(seqs(log).slice(0, 2)).toEqual([21, 22]);
    expect(log.stored.bytes).toBe(log.after(0).reduce((sum, r) => sum + JSON.stringify(r).length, 0));
  });

  test("huge records: the oldest go until the rest fit the byte bound", () => {
    const log = new EventLog();
    for (let i = 0; i < 40; i++) log.emit("task.progress", sized(900));
    const { records, bytes } = log.stored;
    expect(bytes).toBeLessThanOrEqual(LOG_BYTES);
    expect(bytes).toBeGreaterThan(LOG_BYTES - 900 * 1024 - 100);
    expect(seqs(log)).toEqual(Array.from({ length: records }, (_, i) => 41 - records + i));
  });

  test("the newest record stays whatever its size, so the page can learn where the stream stands", () => {
    const log = new EventLog(LOG_RECORDS, 64 * 1024);
    log.emit("a", sized(10));
    const big = log.emit("b", sized(100));
    expect(seqs(log)).toEqual([big.seq]);
    expect(log.latest(0, 1)).toEqual([big]);
    log.emit("c", sized(1));
    expect(seqs(log)).toEqual([3]);
  });

  test.each<[string, number, number[]]>([
    ["from a record that was let go: every record still stored", 2, [5, 6, 7, 8]],
    ["from before the first record: the same", 0, [5, 6, 7, 8]],
    ["from a stored record: those after it", 6, [7, 8]],
    ["from the newest: nothing", 8, []],
  ])("replay %s", (_name, since, expected) => {
    const log = new EventLog(LOG_RECORDS, 4 * 1024);
    for (let i = 0; i < 8; i++) log.emit("task.progress", { blob: "x".repeat(900) });
    expect(seqs(log, since)).toEqual(expected);
    // What goes out for a stored record is its JSON, the newest one's made once.
    for (const record of log.after(since)) expect(JSON.parse(String(log.bytesOf(record)))).toEqual(record);
  });
});
