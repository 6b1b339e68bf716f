import { useLiveSelection } from "../client/live-status";
import type { ResizeDirection } from "../client/shell";
import { statusColour } from "../client/status-colour";

/**
 * The status colour on the panel's left edge. It stands in the west grip's margin, drawn above
 * it, so it takes the grip's press itself.
 */
export function EdgeStrip({ onDrag }: { onDrag: (direction: ResizeDirection) => void }) {
  return (
    <div
      class={`edge b-${useLiveSelection(statusColour)}`}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        onDrag("West");
      }}
    />
  );
}
