/**
 * The panel's window: open or collapsed, as the shell is told by `set_mode` (its width, whether a
 * size the user dragged is kept, whether it takes the keyboard), the shell's `zul://toggle`, the
 * frame's keys (Escape collapses, F5 and Ctrl+R refresh), and where the keyboard goes as the panel
 * collapses and opens.
 *
 * How the frame uses it:
 *   const panel = usePanelWindow(isWide(nav), nav.mode);
 *   <Handle onOpen={panel.openFromHandle} />      <button onClick={panel.collapse}>
 *   <div class="panel" hidden={!panel.open} ref={panel.panelBox} tabIndex={-1}>
 *   useOpenOnRequest(sessions, panel.openUnasked);
 */
import type { RefObject } from "preact";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { refreshWork } from "../client/live-status";
import type { RemoteSession } from "../client/records";
import { invoke, listen, type ResizeDirection, startResizeDrag } from "../client/shell";
import { REFRESH_EVENT, type WorkspaceMode } from "../kit/places";
import { ignore } from "../client/ignore";

export interface PanelWindow {
  /** Whether the panel is on screen. */
  open: boolean;
  /**
   * True from the first opening on. The panel is drawn from then and only hidden while collapsed,
   * so every view keeps what the user was doing and the panel reopens where it was.
   */
  panelMade: boolean;
  /** For the panel's box: the keyboard's place in it is kept at a collapse and put back on opening. */
  panelBox: RefObject<HTMLDivElement>;
  /** The user's own opening (the handle): at the width the mode wants, taking the keyboard. */
  openFromHandle: () => void;
  collapse: () => void;
  /** An opening the user did not ask for: shows a collapsed panel without taking the keyboard. */
  openUnasked: () => void;
  /** Starts the shell's resize drag; the size it gives is kept until the panel collapses. */
  resizeBy: (direction: ResizeDirection) => void;
}

/**
 * `wide` is the width the current place and mode want; each change of `mode` re-sends the width
 * (Web and Code open wide, the others narrow). The page starts collapsed.
 */
export function usePanelWindow(wide: boolean, mode: WorkspaceMode): PanelWindow {
  const [open, setOpenState] = useState(false);
  const [panelMade, setPanelMade] = useState(false);

  // Read by shell events, keys and the poll, which outlive any one draw.
  const openRef = useRef(false);
  const userResized = useRef(false);
  const wideRef = useRef(false);
  wideRef.current = wide;

  // Where the keyboard was in the panel when it collapsed: hiding the panel drops the focus.
  const panelBox = useRef<HTMLDivElement>(null);
  const focusAtCollapse = useRef<Element | null>(null);

  /**
   * The one path by which the page opens or collapses the panel. An opening the user did not ask
   * for (`takeFocus` false) shows the panel without taking the keyboard from the window in use.
   */
  const setOpen = useCallback((next: boolean, wideNow = false, takeFocus = true): void => {
    if (!next && openRef.current) {
      const active = document.activeElement;
      // The control that collapsed the panel is no place to come back to.
      const kept = active && active !== panelBox.current && !active.closest("[data-collapses]");
      focusAtCollapse.current = kept && panelBox.current?.contains(active) ? active : null;
    }
    openRef.current = next;
    setOpenState(next);
    if (next) setPanelMade(true);
    if (!next) userResized.current = false;
    const shellMode = next ? (wideNow ? "wide" : "expanded") : "collapsed";
    const args = { mode: shellMode, keepSize: next && userResized.current };
    invoke("set_mode", takeFocus ? args : { ...args, focus: false }).catch(ignore);
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      const refreshKey = event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r");
      if (refreshKey) {
        event.preventDefault();
        refreshWork().catch(ignore);
        window.dispatchEvent(new Event(REFRESH_EVENT));
      } else if (event.key === "Escape" && openRef.current) {
        setOpen(false);
      }
    };
    window.addEventListener("keydown", onKey);
    const unlisten = listen("zul://toggle", () => setOpen(!openRef.current));
    setOpen(false);
    return () => {
      window.removeEventListener("keydown", onKey);
      unlisten();
    };
  }, [setOpen]);

  const firstMode = useRef(true);
  useEffect(() => {
    if (firstMode.current) {
      firstMode.current = false;
      return;
    }
    setOpen(openRef.current, openRef.current && wideRef.current);
  }, [mode, setOpen]);

  // Opening puts the keyboard inside the panel: back where it was at the collapse (a half-typed
  // message goes on), else on the topmost sheet when one is open, else on the panel itself, so one
  // Tab reaches its first control.
  useLayoutEffect(() => {
    const box = panelBox.current;
    if (!open || !box) return;
    const sheets = box.querySelectorAll<HTMLElement>(".sheet");
    const area = sheets[sheets.length - 1] ?? box;
    const before = focusAtCollapse.current;
    focusAtCollapse.current = null;
    const active = document.activeElement;
    if (active !== box && area.contains(active)) return;
    const target = before instanceof HTMLElement && before.isConnected && area.contains(before) ? before : area;
    target.focus({ preventScroll: true });
  }, [open, panelMade]);

  const openFromHandle = useCallback(() => setOpen(true, wideRef.current), [setOpen]);
  const collapse = useCallback(() => setOpen(false), [setOpen]);
  const openUnasked = useCallback(() => {
    if (!openRef.current) setOpen(true, wideRef.current, false);
  }, [setOpen]);
  const resizeBy = useCallback((direction: ResizeDirection): void => {
    userResized.current = true;
    startResizeDrag(direction);
  }, []);

  return { open, panelMade, panelBox, openFromHandle, collapse, openUnasked, resizeBy };
}

/**
 * A remote request that newly waits opens the panel, once, when its answer is shown; the user may
 * be typing elsewhere, so the keyboard stays where it is. `sessions` is undefined until the first
 * answer.
 */
export function useOpenOnRequest(sessions: readonly RemoteSession[] | undefined, openUnasked: () => void): void {
  const wasPending = useRef(false);
  useEffect(() => {
    if (!sessions) return;
    const pending = sessions.some((session) => session.state === "pending");
    if (pending && !wasPending.current) openUnasked();
    wasPending.current = pending;
  }, [sessions, openUnasked]);
}
