import { afterEach, describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { LongText } from "./LongText";
import { CHUNK_CHARS, MARKDOWN_CHARS, PREVIEW_CHARS, chunksOf, pieceEnd, previewEnd } from "./long-text";

/** The whole text again from its chunks: where a chunk stops short of the next, a line break was dropped. */
function joined(text: string, size = CHUNK_CHARS): string {
  const chunks = chunksOf(text, size);
  return chunks
    .map((chunk, index) => {
      const next = chunks[index + 1];
      const gap = next ? text.slice(chunk.at + chunk.text.length, next.at) : "";
      expect(gap === "" || gap === "\n").toBe(true);
      return chunk.text + gap;
    })
    .join("");
}

describe("where a long text is cut", () => {
  test.each<[string, string, number, { end: number; next: number }]>([
    ["short enough: the whole text", "abc def", 10, { end: 7, next: 7 }],
    [
      "at the last line break in the last fifth, which the block's end stands for",
      "aaaaaaaa\nbbbbbbbbbbbb",
      10,
      { end: 8, next: 9 },
    ],
    ["after the last space in the last fifth", "aaaaaaaa bbbbbbbbbbbb", 10, { end: 9, next: 9 }],
    [
      "a line break before the last fifth is too early: the space wins",
      "aa\naaaaa bbbbbbbbbbb",
      10,
      { end: 9, next: 9 },
    ],
    ["one unbroken word: at the limit", "x".repeat(30), 10, { end: 10, next: 10 }],
    ["never between the halves of a surrogate pair", "x".repeat(9) + "😀" + "x".repeat(20), 10, { end: 9, next: 9 }],
    ["a line break at the very start gives no empty piece", "\n" + "x".repeat(30), 2, { end: 2, next: 2 }],
  ])("%s", (_name, text, limit, expected) => {
    expect(pieceEnd(text, 0, limit)).toEqual(expected);
  });

  test("a message is shown whole up to the preview length, and cut near it beyond", () => {
    expect(previewEnd("x".repeat(PREVIEW_CHARS))).toBe(PREVIEW_CHARS);
    const words = "word ".repeat(PREVIEW_CHARS);
    const end = previewEnd(words);
    expect(end).toBeLessThanOrEqual(PREVIEW_CHARS);
    expect(end).toBeGreaterThan(PREVIEW_CHARS * 0.99);
    expect(words[end - 1]).toBe(" ");
  });

  test.each<[string, string]>([
    ["one unbroken megabyte", "x".repeat(1_000_000)],
    ["ordinary words in paragraphs", "The agent wrote this sentence down.\n\n".repeat(30_000)],
    ["long lines, blank lines and a trailing break", ("y".repeat(9_000) + "\n\n\n").repeat(20)],
    ["emoji everywhere", "😀".repeat(50_000)],
  ])("%s: chunks of bounded size that give back the text exactly", (_name, text) => {
    const chunks = chunksOf(text);
    expect(Math.max(...chunks.map((chunk) => chunk.text.length))).toBeLessThanOrEqual(CHUNK_CHARS);
    expect(chunks.every((chunk) => chunk.text.length > 0)).toBe(true);
    expect(joined(text)).toBe(text);
  });

  test("an empty or short text is one chunk", () => {
    expect(chunksOf("")).toEqual([{ at: 0, text: "" }]);
    expect(chunksOf("hello\nthere")).toEqual([{ at: 0, text: "hello\nthere" }]);
  });
});

describe("LongText", () => {
  const writeText = vi.fn(() => Promise.resolve());
  afterEach(() => writeText.mockClear());

  test("a short message shows whole, with nothing to open or copy", () => {
    const { container } = render(<LongText text="Book the dentist **now**" markdown />);
    expect(container.querySelector("b")?.textContent).toBe("now");
    expect(screen.queryByRole("button")).toBeNull();
  });

  test("a huge message shows its start with the cut; Show all shows every word in blocks, Copy all copies them", () => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const text = "x".repeat(1_000_000) + " the end";
    const { container } = render(<LongText text={text} markdown />);
    const shown = (): string =>
      [...container.querySelectorAll(".chat-chunked > div")].map((d) => d.textContent).join("");
    expect(shown().length).toBeLessThanOrEqual(PREVIEW_CHARS);
    expect(container.querySelector(".chat-long-cut")?.textContent).toMatch(/^… Show all · Copy all$/);
    const showAll = screen.getByRole("button", { name: "Show all" });
    expect(showAll.getAttribute("aria-expanded")).toBe("false");

    fireEvent.click(showAll);
    expect(shown()).toBe(text);
    expect(container.querySelectorAll(".chat-chunked > div").length).toBe(Math.ceil(text.length / CHUNK_CHARS));
    expect(screen.getByRole("button", { name: "Show less" }).getAttribute("aria-expanded")).toBe("true");
    expect(container.querySelector(".chat-long-cut")?.textContent).not.toContain("…");

    fireEvent.click(screen.getByRole("button", { name: "Copy all" }));
    expect(writeText).toHaveBeenCalledWith(text);
  });

  test.each<[string, number, boolean]>([
    ["a reply up to the markdown length has its markdown drawn", MARKDOWN_CHARS, true],
    ["a longer reply shows as written", MARKDOWN_CHARS + 1, false],
  ])("%s", (_name, length, drawn) => {
    const text = "**bold** " + "z".repeat(length - 9);
    const { container } = render(<LongText text={text} markdown />);
    expect(container.querySelector(".md-body b") !== null).toBe(drawn);
    expect(container.textContent?.startsWith(drawn ? "bold" : "**bold**")).toBe(true);
  });
});
