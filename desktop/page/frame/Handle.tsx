import { useEffect, useState } from "preact/hooks";
import { type LiveSnapshot, useLiveSelection } from "../client/live-status";
import { invoke } from "../client/shell";
import { statusColour } from "../client/status-colour";
import type { Fallback } from "../kit/ViewBoundary";
import { ignore } from "../client/ignore";

const OPEN_LABEL = "Open ZUL (Ctrl+Alt+Space)";

interface HandleProps {
  sharing: boolean;
  onOpen: () => void;
}

/**
 * The collapsed panel: a handle in the status colour (red and pulsing while the screen is shared).
 * Its look is also told to the shell, which may draw the handle itself.
 */
export function Handle({ sharing, onOpen }: HandleProps) {
  const live = useLiveSelection(handleFacts);
  const colour = live.colour;
  const shown = sharing ? "red" : colour;
  const pulse = sharing || colour === "red";
  const glow = shown === "idle" ? "none" : `0 0 18px var(--${shown})`;
  const label = sharing ? "This screen is being shared — open ZUL" : OPEN_LABEL;
  const tooltip = sharing ? "Your screen is being shared" : null;
  // A shell that draws the handle itself answers true: this page then leaves it to the shell
  // rather than animate a handle that the shell covers.
  const [drawnByShell, setDrawnByShell] = useState(false);
  useEffect(() => {
    invoke<unknown>("set_handle", {
      colour: cssColour(`--${shown}`),
      pulse,
      animate: !(typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches),
      glow: shown !== "idle",
      label,
      tooltip,
    }).then((answer) => setDrawnByShell(answer === true), ignore);
  }, [shown, pulse, label, tooltip]);
  return (
    <div class={drawnByShell ? "handle-wrap by-shell" : "handle-wrap"} data-online={live.online} onClick={onOpen}>
      <button
        type="button"
        class={`handle b-${shown}${pulse ? " pulse" : ""}`}
        style={{ boxShadow: glow }}
        aria-label={label}
        title={tooltip ?? undefined}
        data-colour={shown}
      />
    </div>
  );
}

const handleFacts = (snapshot: LiveSnapshot) => ({ colour: statusColour(snapshot), online: snapshot.online });

/** A colour variable of the stylesheet as "#rrggbb", the form the shell reads. */
function cssColour(variable: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(variable).trim();
  return /^#[0-9a-f]{6}$/i.test(value) ? value : "#b9c3d4";
}

/** A handle that cannot draw its colour still opens the panel, where the problem shows. */
export function plainHandle(onOpen: () => void): Fallback {
  return (problem) => (
    <div class="handle-wrap" onClick={onOpen}>
      <button type="button" class="handle b-idle" aria-label={OPEN_LABEL} title={problem} />
    </div>
  );
}
