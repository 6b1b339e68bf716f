import { options } from "preact";

/** About one display frame: the longest a gathered draw waits behind a collapsed panel. */
export const FRAME_MS = 16;
/** How long effects wait for a display frame that may never come (a window off screen). */
const FRAME_WAIT_MS = 35;

let open = false;

/** Runs `run` once the display has drawn its next frame, or after `FRAME_WAIT_MS` without one. */
function afterNextFrame(run: () => void): void {
  const done = (): void => {
    clearTimeout(fallback);
    cancelAnimationFrame(frame);
    setTimeout(run);
  };
  const fallback = setTimeout(done, FRAME_WAIT_MS);
  const frame = requestAnimationFrame(done);
}

/**
 * Gathers the page's draws to at most one a display frame: a burst of stream records then costs
 * one draw, not one per record. Updates still land in order; only the drawing is gathered. While
 * the panel is open, draws and the effects after them wait for the display's frames. Behind a
 * collapsed panel a timer gathers them instead: a frame asked for keeps WebKit's frame clock
 * ticking, in the shell and in the web process, even for a draw that changes nothing on screen,
 * and the frame draws there every two seconds, at each poll of the remote sessions.
 */
export function startDrawPace(): void {
  options.debounceRendering = (draw) => {
    if (open) requestAnimationFrame(draw);
    else setTimeout(draw, FRAME_MS);
  };
  options.requestAnimationFrame = (run) => {
    if (open) afterNextFrame(run);
    else setTimeout(run);
  };
}

/** Tells the pace whether the open panel is on screen. */
export function paceDrawsForPanel(isOpen: boolean): void {
  open = isOpen;
}

/** Whether draws now wait for the display's frames (the open panel) rather than a timer. */
export const drawsFollowFrames = (): boolean => open;
