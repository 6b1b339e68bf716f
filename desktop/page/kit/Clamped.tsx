import { useState } from "preact/hooks";
import { Reveal } from "./Reveal";

/** Longer than this, or over three lines, a field is cut to three lines with a way to see it all. */
export const CLAMP_CHARS = 160;
const CLAMP_LINES = 3;

export function isLong(text: string): boolean {
  return text.length > CLAMP_CHARS || text.split("\n").length > CLAMP_LINES;
}

/**
 * A field from outside that may be very long: shown at most three lines high, with "Show all" to
 * read the rest, so the controls under it stay within reach. Hidden characters are revealed.
 */
export function Clamped({ text, class: className = "" }: { text: unknown; class?: string }) {
  const [all, setAll] = useState(false);
  const value = String(text ?? "");
  const long = isLong(value);
  return (
    <span class={`clampbox ${className}`.trim()}>
      <span class={long && !all ? "clamp" : undefined}>
        <Reveal text={value} />
      </span>
      {long && (
        <button type="button" class="link" aria-expanded={all} onClick={() => setAll(!all)}>
          {all ? "Show less" : "Show all"}
        </button>
      )}
    </span>
  );
}
