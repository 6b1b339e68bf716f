import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { usePanelShown } from "../client/panel-shown";
import { ProblemCard, ViewBoundary } from "./ViewBoundary";

/**
 * Closes on Escape before the frame sees the key: listens in the capturing phase and stops the
 * key there, so the panel stays open. Every sheet that uses it closes on the same Escape.
 * The listener is in place as soon as the sheet is in the page, so an Escape pressed the moment
 * it shows never reaches the frame. While the panel is collapsed (the sheet kept for later) it
 * leaves Escape alone.
 */
export function useEscapeToClose(onClose: () => void, active = true): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  const shown = usePanelShown();
  const listening = active && shown;
  useLayoutEffect(() => {
    if (!listening) return undefined;
    const onKey = (event: KeyboardEvent): void => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      latest.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [listening]);
}

interface SheetProps {
  title: string;
  onClose: () => void;
  /** Most sheets close on Escape; the phone sheet leaves Escape to the panel. */
  closeOnEscape?: boolean;
  /** The close button's accessible name and tooltip. */
  closeLabel?: string;
  children: ComponentChildren;
}

/**
 * A sheet over the whole panel: a header row with its title and a close button, then its content.
 * The content has its own boundary, so a fault inside leaves the header and its close button working.
 */
export function Sheet({ title, onClose, closeOnEscape = true, closeLabel = "Close", children }: SheetProps) {
  useEscapeToClose(onClose, closeOnEscape);
  return (
    <section class="sheet" aria-label={title}>
      <div class="sheet-head">
        <h2>{title}</h2>
        <button class="ibtn" type="button" aria-label={closeLabel} title={closeLabel} onClick={onClose}>
          ✕
        </button>
      </div>
      <ViewBoundary
        fallback={(problem, reload) => (
          <div class="body">
            <ProblemCard problem={problem} reload={reload} />
          </div>
        )}
      >
        {children}
      </ViewBoundary>
    </section>
  );
}
