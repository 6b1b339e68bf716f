/**
 * How a message of any length is shown: the conversation keeps every word, but a megabyte laid out
 * as one paragraph (or parsed as markdown on every draw) would stall the panel.
 */

/** A longer message shows this much, cut at a line break or a space near it, until "Show all". */
export const PREVIEW_CHARS = 10_000;
/** A longer reply is shown as written: its markdown is not drawn. */
export const MARKDOWN_CHARS = 40_000;
/** Plain text is laid out in blocks of at most this many characters, so no one block holds a megabyte. */
export const CHUNK_CHARS = 4_000;

/** A piece of the text: where it starts in the whole text, and its characters. */
export interface Chunk {
  at: number;
  text: string;
}

/** Within the last fifth of a piece, a line break or a space is a better place to end it. */
const SEEK_FRACTION = 0.2;
const SPACE = /[ \t]/;

const isHighSurrogate = (code: number): boolean => code >= 0xd800 && code <= 0xdbff;

/**
 * Where the piece of at most `limit` characters from `from` ends, and where the next begins: at a
 * line break (which the block's own end then stands for), else after a space, in the piece's last
 * fifth; else at `limit`, one earlier where that would split a surrogate pair.
 */
export function pieceEnd(text: string, from: number, limit: number): { end: number; next: number } {
  if (text.length - from <= limit) return { end: text.length, next: text.length };
  const hardEnd = from + limit;
  const earliest = hardEnd - Math.max(1, Math.floor(limit * SEEK_FRACTION));
  const lineBreak = text.lastIndexOf("\n", hardEnd - 1);
  // A break with nothing before it would give an empty piece.
  if (lineBreak > from && lineBreak >= earliest) return { end: lineBreak, next: lineBreak + 1 };
  for (let at = hardEnd - 1; at >= earliest && at > from; at--) {
    if (SPACE.test(text[at] as string)) return { end: at + 1, next: at + 1 };
  }
  const end = isHighSurrogate(text.charCodeAt(hardEnd - 1)) ? hardEnd - 1 : hardEnd;
  return { end, next: end };
}

/** Where the preview of `text` ends: its length when it is short enough to show whole. */
export function previewEnd(text: string): number {
  return text.length <= PREVIEW_CHARS ? text.length : pieceEnd(text, 0, PREVIEW_CHARS).end;
}

/** The blocks plain text is laid out in; one chunk for a text of up to `CHUNK_CHARS`. */
export function chunksOf(text: string, size = CHUNK_CHARS): Chunk[] {
  const chunks: Chunk[] = [];
  let from = 0;
  do {
    const { end, next } = pieceEnd(text, from, size);
    chunks.push({ at: from, text: text.slice(from, end) });
    from = next;
  } while (from < text.length);
  return chunks;
}

/** Whether a reply of this length has its markdown drawn. */
export const drawsMarkdown = (text: string): boolean => text.length <= MARKDOWN_CHARS;
