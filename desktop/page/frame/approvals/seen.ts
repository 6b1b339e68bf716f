import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MutableRef } from "preact/hooks";

/** How long a decision card stands still on screen before it takes a press. */
export const SEEN_MS = 500;

export interface SeenGuard {
  /** The card to watch; it must be the element whose place on screen matters. */
  ref: MutableRef<HTMLDivElement | null>;
  /** The card has stood still long enough to have been seen. */
  seen: boolean;
  /**
   * Runs `action` only when the card has been seen and has not moved since; otherwise the press
   * is dropped and the card waits afresh. A press that lands on a card that just slid under the
   * pointer (the one before it was decided) never decides it unseen.
   */
  press: (action: () => void) => void;
  /** For the card: a key held down is one press, not one press per repeat. */
  onKeyDown: (event: KeyboardEvent) => void;
}

/**
 * Guards a decision card: a card that has just appeared, changed to another request (`key`) or
 * moved takes no press, by mouse or keyboard, for `SEEN_MS`.
 */
export function useSeenGuard(key: string): SeenGuard {
  const ref = useRef<HTMLDivElement | null>(null);
  // The key that has been in sight long enough; a new key is unseen from its first draw on.
  const [seenKey, setSeenKey] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const place = useRef("");
  const keyRef = useRef(key);
  keyRef.current = key;

  // Where the card stands in the page's layout. Scrolling by the user does not count: they brought
  // the card into view themselves.
  const where = (): string => {
    let x = 0;
    let y = 0;
    for (let at: HTMLElement | null = ref.current; at; at = at.offsetParent as HTMLElement | null) {
      x += at.offsetLeft;
      y += at.offsetTop;
    }
    return ref.current ? `${x},${y}` : "";
  };
  const wait = useCallback((): void => {
    setSeenKey(null);
    clearTimeout(timer.current);
    const waiting = keyRef.current;
    timer.current = setTimeout(() => setSeenKey(waiting), SEEN_MS);
  }, []);
  /** Notes the card's place; a change of place starts the wait again. Answers whether it moved. */
  const moved = useCallback((): boolean => {
    const now = where();
    const changed = place.current !== "" && now !== place.current;
    place.current = now;
    if (changed) wait();
    return changed;
  }, [wait]);

  useLayoutEffect(() => {
    place.current = where();
    wait();
  }, [key, wait]);
  useEffect(() => () => clearTimeout(timer.current), []);
  // Every draw, and every change of size of what stacks around the card, may have moved it.
  useLayoutEffect(() => {
    moved();
  });
  useEffect(() => {
    const card = ref.current;
    if (!card || typeof ResizeObserver !== "function") return;
    const check = (): void => void moved();
    const observer = new ResizeObserver(check);
    observer.observe(card);
    const around = card.closest(".strips") ?? card.parentElement;
    if (around) observer.observe(around);
    window.addEventListener("resize", check);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", check);
    };
  }, [moved]);

  const seen = seenKey === key;
  const press = (action: () => void): void => {
    if (moved() || seenKey !== keyRef.current) return;
    action();
  };
  const onKeyDown = (event: KeyboardEvent): void => {
    if (event.repeat && (event.key === "Enter" || event.key === " ")) event.preventDefault();
  };
  return { ref, seen, press, onKeyDown };
}
