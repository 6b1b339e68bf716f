import { useEffect, useMemo, useState } from "preact/hooks";

/** Lines per slice: small enough that drawing one never holds the page for long. */
export const SLICE_LINES = 100;

/**
 * Cuts a text into slices of whole lines. A slice that ends in an empty line keeps it (a block
 * drops one trailing line break of its own).
 */
export function sliceLines(text: string, size = SLICE_LINES): string[] {
  const lines = text.split("\n");
  const slices: string[] = [];
  for (let at = 0; at < lines.length; at += size) {
    const piece = lines.slice(at, at + size).join("\n");
    slices.push(piece === "" || piece.endsWith("\n") ? piece + "\n" : piece);
  }
  return slices;
}

/**
 * A long text (a diff of thousands of lines) shown as plain text in an output block. The first
 * slice is drawn at once and one more in each following task, so the panel answers while the rest
 * arrives; a new text or leaving the view stops the drawing. Slices out of sight skip their
 * layout where the browser can.
 */
export function SlicedText({ text, label }: { text: string; label: string }) {
  const slices = useMemo(() => sliceLines(text), [text]);
  const [drawn, setDrawn] = useState({ slices, count: 1 });
  const count = drawn.slices === slices ? drawn.count : 1;

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const drawMore = (next: number): void => {
      if (next > slices.length) return;
      timer = setTimeout(() => {
        setDrawn({ slices, count: next });
        drawMore(next + 1);
      }, 0);
    };
    drawMore(2);
    return () => clearTimeout(timer);
  }, [slices]);

  return (
    <div
      class="pre out code-sliced"
      role="region"
      aria-label={label}
      tabIndex={0}
      data-complete={count >= slices.length ? "true" : "false"}
    >
      {slices.slice(0, count).map((slice, at) => (
        <div key={at} class="code-slice">
          {slice}
        </div>
      ))}
    </div>
  );
}
