import { useMemo, useState } from "preact/hooks";
import { copyText } from "../../client/clipboard";
import { CUT_MARK } from "../../client/schema";
import { MessageMarkdown } from "../routed/MessageMarkdown";
import { chunksOf, drawsMarkdown, previewEnd, type Chunk } from "./long-text";

/**
 * Where a selection boundary falls in the whole text, when it lies in one of the chunks drawn
 * in `root` (each a block holding one text node, marked with where it starts).
 */
function offsetIn(root: HTMLElement, chunks: readonly Chunk[], node: Node, offset: number): number | null {
  if (!root.contains(node)) return null;
  const last = chunks[chunks.length - 1] as Chunk;
  if (node === root) {
    const chunk = chunks[offset];
    return chunk ? chunk.at : last.at + last.text.length;
  }
  let block: Node = node;
  while (block.parentNode !== root) block = block.parentNode as Node;
  const index = Array.prototype.indexOf.call(root.childNodes, block);
  const chunk = chunks[index];
  if (!chunk) return null;
  if (node.nodeType === Node.TEXT_NODE) return chunk.at + offset;
  return offset === 0 ? chunk.at : chunk.at + chunk.text.length;
}

/**
 * Plain text laid out in blocks of a bounded size. A copy within it gives the text exactly as
 * written: a block's end stands for the line break it was cut at, or for nothing at all.
 */
function ChunkedText({ text, shownEnd }: { text: string; shownEnd: number }) {
  const chunks = useMemo(() => chunksOf(text.slice(0, shownEnd)), [text, shownEnd]);
  if (chunks.length === 1) return <>{chunks[0]?.text}</>;
  const onCopy = (event: ClipboardEvent): void => {
    const root = event.currentTarget as HTMLElement;
    const range = document.getSelection()?.rangeCount ? document.getSelection()?.getRangeAt(0) : undefined;
    if (!range || !event.clipboardData) return;
    const start = offsetIn(root, chunks, range.startContainer, range.startOffset);
    const end = offsetIn(root, chunks, range.endContainer, range.endOffset);
    // A selection reaching beyond this text is the browser's to copy.
    if (start === null || end === null) return;
    event.clipboardData.setData("text/plain", text.slice(start, end));
    event.preventDefault();
  };
  return (
    <div class="chat-chunked" onCopy={onCopy}>
      {chunks.map((chunk) => (
        <div key={chunk.at} data-at={chunk.at}>
          {chunk.text}
        </div>
      ))}
    </div>
  );
}

/**
 * A message that may be huge. Up to `PREVIEW_CHARS` it shows whole; longer, it shows its start
 * with a visible cut, "Show all" to read the rest and "Copy all" for the whole text. A reply's
 * markdown is drawn up to `MARKDOWN_CHARS`; beyond that, and for everything else, the text shows
 * as written.
 */
export function LongText({ text, markdown = false }: { text: string; markdown?: boolean }) {
  const [all, setAll] = useState(false);
  const cutAt = useMemo(() => previewEnd(text), [text]);
  const long = cutAt < text.length;
  const shownEnd = all ? text.length : cutAt;
  const asMarkdown = markdown && drawsMarkdown(text);
  // Drawn again only when what shows changes, not on every re-read of the conversation.
  const body = useMemo(
    () =>
      asMarkdown ? <MessageMarkdown text={text.slice(0, shownEnd)} /> : <ChunkedText text={text} shownEnd={shownEnd} />,
    [asMarkdown, text, shownEnd],
  );
  return (
    <>
      {body}
      {long && (
        <div class="chat-long-cut">
          {all ? "" : `${CUT_MARK} `}
          <button type="button" class="link" aria-expanded={all} onClick={() => setAll(!all)}>
            {all ? "Show less" : "Show all"}
          </button>
          {" · "}
          <button type="button" class="link" onClick={() => copyText(text)}>
            Copy all
          </button>
        </div>
      )}
    </>
  );
}
