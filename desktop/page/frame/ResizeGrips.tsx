import type { ResizeDirection } from "../client/shell";

// Outside the panel, over the window's margin round its visible edge and a few pixels into it:
// a press just beside the edge resizes. Each grip's place and cursor are in styles.css, beside
// the margins they follow.
const DIRECTIONS: readonly ResizeDirection[] = [
  "North",
  "South",
  "West",
  "East",
  "NorthWest",
  "NorthEast",
  "SouthWest",
  "SouthEast",
];

/** The open panel's eight resize grips; a left press on one starts the shell's drag that way. */
export function ResizeGrips({ onDrag }: { onDrag: (direction: ResizeDirection) => void }) {
  return (
    <>
      {DIRECTIONS.map((direction) => (
        <div
          key={direction}
          class="grip"
          data-grip={direction}
          onMouseDown={(event) => {
            if (event.button !== 0) return;
            event.preventDefault();
            onDrag(direction);
          }}
        />
      ))}
    </>
  );
}
