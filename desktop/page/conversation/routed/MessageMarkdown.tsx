import type { ComponentChildren, VNode } from "preact";

// Bold is tried before code at each position; neither form may hold its own marker inside.
const INLINE = /\*\*([^*]+)\*\*|`([^`]+)`/g;
const FENCE = "```";
// `.` never matches a carriage return, so a line still ending in "\r" is neither an item nor a heading.
const UNORDERED = /^\s*[-*]\s+(.+)$/;
const ORDERED = /^\s*\d+[.)]\s+(.+)$/;
const HEADING = /^#{1,4}\s+(.+)$/;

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
        <code key={key} class="mdcode">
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
        <ol key={key} class="mdlist">
          {list.items}
        </ol>
      ) : (
        <ul key={key} class="mdlist">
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
        <pre key={key} class="mdpre">
          {code.join("\n")}
        </pre>,
      );
      continue;
    }
    const unordered = UNORDERED.exec(line);
    const ordered = unordered ? null : ORDERED.exec(line);
    const item = unordered ?? ordered;
    if (item) {
      const kind: ListKind = unordered ? "ul" : "ol";
      if (open.list?.kind !== kind) closeList();
      open.list ??= { kind, items: [] };
      open.list.items.push(<li key={key}>{renderInline(item[1] as string, key)}</li>);
      continue;
    }
    closeList();
    const heading = HEADING.exec(line);
    if (heading) {
      blocks.push(
        <div key={key} class="mdh">
          {renderInline(heading[1] as string, key)}
        </div>,
      );
    } else if (line.trim() === "") {
      blocks.push(<div key={key} class="mdgap" />);
    } else {
      blocks.push(<div key={key}>{renderInline(line, key)}</div>);
    }
  }
  closeList();
  return <div class="md">{blocks}</div>;
}
