/**
 * Text from outside shown so that it cannot pretend to be something else: characters that reorder
 * text (bidirectional overrides, embeddings, isolates, marks) or draw nothing at all are replaced
 * by a visible marker such as ⟨U+202E⟩, and the whole value is isolated from what surrounds it.
 * "invoice\u202Efdp.exe" then reads as "invoice⟨U+202E⟩fdp.exe", never as "invoiceexe.pdf".
 * Joiners (U+200C, U+200D) stay: scripts and emoji need them, and they move nothing.
 */
const HIDDEN =
  // eslint-disable-next-line no-control-regex -- control characters are exactly what it looks for
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F\u00AD\u061C\u115F\u1160\u180E\u200B\u200E\u200F\u2028-\u202E\u2060-\u206F\u3164\uFEFF\uFFA0\uFFF9-\uFFFB]|[\u{E0000}-\u{E007F}]/gu;

function marker(char: string): string {
  const code = char.codePointAt(0) ?? 0;
  return `⟨U+${code.toString(16).toUpperCase().padStart(4, "0")}⟩`;
}

/** The text with every hidden character replaced by its marker; for attributes such as placeholders. */
export function revealText(value: unknown): string {
  return String(value ?? "").replace(HIDDEN, marker);
}

/** Pieces of the text: plain runs, and markers where hidden characters were. */
export function revealPieces(value: unknown): { text: string; hidden: boolean }[] {
  const text = String(value ?? "");
  const pieces: { text: string; hidden: boolean }[] = [];
  let from = 0;
  for (const match of text.matchAll(HIDDEN)) {
    const at = match.index ?? 0;
    if (at > from) pieces.push({ text: text.slice(from, at), hidden: false });
    pieces.push({ text: marker(match[0]), hidden: true });
    from = at + match[0].length;
  }
  if (from < text.length) pieces.push({ text: text.slice(from), hidden: false });
  return pieces;
}

/** A value from outside, isolated and with its hidden characters shown. */
export function Reveal({ text }: { text: unknown }) {
  return (
    <bdi>
      {revealPieces(text).map((piece, index) =>
        piece.hidden ? (
          <span key={index} class="hiddenchar" title="A hidden character in the text">
            {piece.text}
          </span>
        ) : (
          piece.text
        ),
      )}
    </bdi>
  );
}
