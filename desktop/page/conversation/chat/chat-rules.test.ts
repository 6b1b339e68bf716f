import { describe, expect, test } from "vitest";
import { ChatMessage, ContextItem, type EventRecord } from "../../client/records";
import { checked } from "../../testing/records";
import { attachedNote, contextChipText, contextName, isFlagged, replyToSpeak, toolCallLine } from "./chat-texts";
import { CLEARS_LOCAL_ITEMS, newCaptures, type SelectCause } from "./local-items";

const message = (id: string, role: string, toolCalls?: number | null): ChatMessage =>
  checked(ChatMessage, { id, role, content: `text of ${id}`, metadata: { tool_calls: toolCalls } });

describe("local items", () => {
  test.each<[SelectCause, boolean]>([
    ["card", true],
    ["recent", true],
    ["new", true],
    ["dropdown", false],
    ["first", false],
    ["command", false],
    ["attach", false],
    ["fetch", false],
  ])("selecting by %s clears the local items: %s", (cause, clears) => {
    expect(CLEARS_LOCAL_ITEMS[cause]).toBe(clears);
  });

  test("captures from the stream: each event once, those without a path add nothing", () => {
    const record = (seq: number, type: string, payload: Record<string, unknown>): EventRecord => ({
      seq,
      type,
      ts: 0,
      payload,
    });
    const seen = new Set<string>();
    const log = [
      record(1, "screenshot.available", { path: "C:\\caps\\a.png", freshness: "just now" }),
      record(2, "task.created", { path: "not a capture" }),
      record(3, "screenshot.available", {}),
    ];
    expect(newCaptures(log, seen).map((c) => c.path)).toEqual(["C:\\caps\\a.png"]);
    expect(newCaptures(log, seen)).toEqual([]);
    const later = [...log, record(4, "screenshot.available", { path: "/caps/b.png" })];
    expect(newCaptures(later, seen).map((c) => c.path)).toEqual(["/caps/b.png"]);
    // After a control-plane restart the numbers start again: a new capture under an old number shows.
    const restarted = [record(1, "screenshot.available", { path: "/caps/after-restart.png" })];
    expect(newCaptures(restarted, seen).map((c) => c.path)).toEqual(["/caps/after-restart.png"]);
  });
});

describe("chat texts", () => {
  test.each<[number | null | undefined, string]>([
    [1, "1 tool call"],
    [2, "2 tool calls"],
    [0, ""],
    [null, ""],
    [undefined, ""],
  ])("tool calls %s give the line %j", (count, line) => {
    expect(toolCallLine(message("m", "assistant", count))).toBe(line);
  });

  test.each<[Record<string, unknown>, string, string, boolean]>([
    [{ id: "a", kind: "web_chat_export", title: "WhatsApp" }, "web chat_export", "WhatsApp", false],
    [{ id: "b", kind: "document", metadata: { filename: "spec.pdf" } }, "document", "spec.pdf", false],
    [{ id: "c", kind: "screen_text" }, "screen text", "screen_text", false],
    [
      { id: "d", kind: "document", title: "", metadata: { filename: "x.txt", threat_scan: { suspicious: true } } },
      "document",
      "x.txt",
      true,
    ],
  ])("context item %#: chip, name and flag", (item, chip, name, flagged) => {
    const checkedItem = checked(ContextItem, item);
    expect([contextChipText(checkedItem), contextName(checkedItem), isFlagged(checkedItem)]).toEqual([
      chip,
      name,
      flagged,
    ]);
  });

  test("the attach note groups the digits of the character count", () => {
    expect(attachedNote("notes.txt", "text", 12345)).toBe("Attached notes.txt (text, 12,345 characters of text).");
  });

  test("speak once: only the newest assistant reply, only while on, never twice", () => {
    const spoken = new Set<string>();
    const reply = [message("u1", "user"), message("a1", "assistant")];
    expect(replyToSpeak(reply, false, spoken)).toBeNull();
    expect(replyToSpeak(reply, true, spoken)?.id).toBe("a1");
    expect(replyToSpeak(reply, true, spoken)).toBeNull();
    expect(replyToSpeak([...reply, message("u2", "user")], true, spoken)).toBeNull();
    expect(replyToSpeak([...reply, message("a2", "assistant")], true, spoken)?.id).toBe("a2");
    expect(replyToSpeak([], true, spoken)).toBeNull();
  });
});
