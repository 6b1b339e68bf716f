import type { ComponentChildren, VNode } from "preact";
import "./routed.css";

// Bold is tried before code at each position; neither form may hold its own marker inside.
const INLINE = /\*\*([^*]+)\*\*|`([^`]+)`/g;
const FENCE = "```";
// The markers of items and headings; white space and the rest follow (`restAfterSpace`).
const UNORDERED = /^\s*[-*]/;
const ORDERED = /^\s*\d+[.)]/;
const HEADING = /^#{1,4}/;
const SPACE_RUN = /\s+/y;
/** What `.` never matches: a line still ending in "\r" is neither an item nor a heading. */
const LINE_END = /[\n\r\u2028\u2029]/;

/**
 * The rest of `line` after its marker ends at `from`: at least one white-space character, then
 * one or more characters none of which ends a line, the white space taking all it can. This is
 * `\s+(.+)$` read once from left to right: as a pattern, a long run of spaces before a carriage
 * return made it try every split of the run, each to the end of the line.
 */
function restAfterSpace(line: string, from: number): string | null {
  SPACE_RUN.lastIndex = from;
  if (!SPACE_RUN.test(line)) return null;
  const spaceEnd = SPACE_RUN.lastIndex;
  if (spaceEnd < line.length) return LINE_END.test(line.slice(spaceEnd)) ? null : line.slice(spaceEnd);
  // White space to the end: the rest is its last character, when one is left over and may be taken.
  const last = line.slice(-1);
  return spaceEnd - from >= 2 && !LINE_END.test(last) ? last : null;
}

/** The rest of `line` after a marker `pattern` finds at its start, or null when it is not that kind of line. */
function afterMarker(line: string, pattern: RegExp): string | null {
  const marker = pattern.exec(line);
  return marker ? restAfterSpace(line, marker[0].length) : null;
}

/** Plain, bold and code pieces of one line; everything is text, never markup. */
export function renderInline(line: string, keyPrefix: string): ComponentChildren[] {
  const pieces: ComponentChildren[] = [];
  let last = 0;
  for (const match of line.matchAll(INLINE)) {
    const at = match.index;
    if (at > last) pieces.push(line.slice(last, at));
    const key = `${keyPrefix}-${pieces.length}`;
    pieces.push(
      match[1] !== undefined ? (
        <b key={key}>{match[1]}</b>
      ) : (
        <code key={key} class="md-code">
          {match[2]}
        </code>
      ),
    );
    last = at + match[0].length;
  }
  if (last < line.length) pieces.push(line.slice(last));
  return pieces;
}

type ListKind = "ol" | "ul";

/** Draws an agent reply written in a small markdown subset, line by line. */
export function MessageMarkdown({ text }: { text: string }) {
  const lines = text.split("\n");
  const blocks: VNode[] = [];
  // One open list at a time; a holder so the closure and the loop see the same value.
  const open: { list: { kind: ListKind; items: VNode[] } | null } = { list: null };

  const closeList = (): void => {
    const list = open.list;
    if (!list) return;
    const key = `l${blocks.length}`;
    blocks.push(
      list.kind === "ol" ? (
        <ol key={key} class="md-list">
          {list.items}
        </ol>
      ) : (
        <ul key={key} class="md-list">
          {list.items}
        </ul>
      ),
    );
    open.list = null;
  };

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i] as string;
    const key = `m${i}`;
    if (line.startsWith(FENCE)) {
      closeList();
      const code: string[] = [];
      while (i + 1 < lines.length && !(lines[i + 1] as string).startsWith(FENCE)) code.push(lines[++i] as string);
      i++; // the closing fence, or past the end when it never came
      blocks.push(
        <pre key={key} class="md-pre">
          {code.join("\n")}
        </pre>,
      );
      continue;
    }
    const unordered = afterMarker(line, UNORDERED);
    const item = unordered ?? afterMarker(line, ORDERED);
    if (item !== null) {
      const kind: ListKind = unordered !== null ? "ul" : "ol";
      if (open.list?.kind !== kind) closeList();
      open.list ??= { kind, items: [] };
      open.list.items.push(<li key={key}>{renderInline(item, key)}</li>);
      continue;
    }
    closeList();
    const heading = afterMarker(line, HEADING);
    if (heading !== null) {
      blocks.push(
        <div key={key} class="md-h">
          {renderInline(heading, key)}
        </div>,
      );
    } else if (line.trim() === "") {
      blocks.push(<div key={key} class="md-gap" />);
    } else {
      blocks.push(<div key={key}>{renderInline(line, key)}</div>);
    }
  }
  closeList();
  return <div class="md-body">{blocks}</div>;
}
