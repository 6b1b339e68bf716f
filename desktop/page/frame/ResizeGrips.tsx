import type { ResizeDirection } from "../client/shell";

// Outside the panel, over the window's margin round its visible edge and a few pixels into it:
// a press just beside the edge resizes. The thicknesses follow the margins (styles.css).
const GRIPS: { direction: ResizeDirection; cursor: string; area: Record<string, string> }[] = [
  {
    direction: "North",
    cursor: "n-resize",
    area: { top: "0", left: "var(--grip-corner)", right: "var(--grip-corner)", height: "var(--grip)" },
  },
  {
    direction: "South",
    cursor: "s-resize",
    area: { bottom: "0", left: "var(--grip-corner)", right: "var(--grip-corner)", height: "var(--grip)" },
  },
  {
    direction: "West",
    cursor: "w-resize",
    area: { left: "0", top: "var(--grip-corner)", bottom: "var(--grip-corner)", width: "var(--grip-west)" },
  },
  {
    direction: "East",
    cursor: "e-resize",
    area: { right: "0", top: "var(--grip-corner)", bottom: "var(--grip-corner)", width: "var(--grip)" },
  },
  {
    direction: "NorthWest",
    cursor: "nw-resize",
    area: { top: "0", left: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
  {
    direction: "NorthEast",
    cursor: "ne-resize",
    area: { top: "0", right: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
  {
    direction: "SouthWest",
    cursor: "sw-resize",
    area: { bottom: "0", left: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
  {
    direction: "SouthEast",
    cursor: "se-resize",
    area: { bottom: "0", right: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
];

/** The open panel's eight resize grips; a left press on one starts the shell's drag that way. */
export function ResizeGrips({ onDrag }: { onDrag: (direction: ResizeDirection) => void }) {
  return (
    <>
      {GRIPS.map(({ direction, cursor, area }) => (
        <div
          key={direction}
          class="grip"
          data-grip={direction}
          style={{ ...area, cursor }}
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
