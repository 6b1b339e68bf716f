import type { ComponentChildren, RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { usePanelShown } from "../client/panel-shown";
import { problemInBody, ViewBoundary } from "./ViewBoundary";

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select, textarea, [tabindex]:not([tabindex="-1"])';

/**
 * Keeps the keyboard inside a sheet while it covers the panel: focus moves into it when it shows
 * (to `start` where given, else to its first control), Tab and Shift+Tab wrap around within it,
 * and when it goes the focus returns to where it was (the button that opened it). Without this,
 * Tab would walk through the covered views.
 */
export function useFocusInside(ref: RefObject<HTMLElement>, start?: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return undefined;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const focusable = (): HTMLElement[] =>
      [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.getClientRects().length > 0);
    // Focus moves once, as the sheet is drawn: a later move would take it from a field already in use.
    (start?.current ?? focusable()[0] ?? box).focus();
    const onKey = (event: KeyboardEvent): void => {
      if (event.key !== "Tab") return;
      const all = focusable();
      const first = all[0];
      const last = all[all.length - 1];
      if (!first || !last) return;
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      }
    };
    box.addEventListener("keydown", onKey);
    return () => {
      box.removeEventListener("keydown", onKey);
      if (before?.isConnected) before.focus();
    };
  }, [ref]);
}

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
  /** Sheets close on Escape unless told otherwise. */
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
  return (
    <BareSheet label={title} onClose={onClose} closeOnEscape={closeOnEscape}>
      <div class="sheet-head">
        <h2>{title}</h2>
        <button class="ibtn" type="button" aria-label={closeLabel} title={closeLabel} onClick={onClose}>
          ✕
        </button>
      </div>
      <ViewBoundary fallback={problemInBody}>{children}</ViewBoundary>
    </BareSheet>
  );
}

/**
 * A sheet whose content brings its own header (the phone sheet's card, a dialog's form). It closes
 * on Escape unless told otherwise; the keyboard starts on `start` where given.
 */
export function BareSheet({
  label,
  onClose,
  closeOnEscape = true,
  start,
  children,
}: {
  label: string;
  onClose: () => void;
  closeOnEscape?: boolean;
  start?: RefObject<HTMLElement>;
  children: ComponentChildren;
}) {
  useEscapeToClose(onClose, closeOnEscape);
  const box = useRef<HTMLElement>(null);
  useFocusInside(box, start);
  return (
    <section class="sheet" role="dialog" aria-modal="true" aria-label={label} ref={box} tabIndex={-1}>
      {children}
    </section>
  );
}
