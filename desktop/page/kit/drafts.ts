import { useCallback, useRef, useState } from "preact/hooks";

/**
 * What the user has typed and not yet sent, by the place it belongs to (a conversation, a code
 * workspace). Views are drawn afresh when the user moves between places; their drafts live here,
 * for the page's lifetime, so nothing typed is lost on the way.
 */
const drafts = new Map<string, string>();

/** Replaces the draft kept under `key`; a function gets the draft as it is. */
function updateDraft(key: string, next: (now: string) => string): void {
  const value = next(drafts.get(key) ?? "");
  if (value) drafts.set(key, value);
  else drafts.delete(key);
}

export interface Draft {
  /** The text as last drawn. */
  text: string;
  /** The text this moment, typed since the last draw included. */
  now(): string;
  /** Replaces the text; a function gets the text this moment. */
  set(next: string | ((now: string) => string)): void;
}

/**
 * A draft kept under `key` while the page lives; with a null key, an ordinary text of the view
 * (starting as `initial`) that goes with it.
 */
export function useDraft(key: string | null, initial = ""): Draft {
  const own = useRef(initial);
  const [, redraw] = useState(0);
  const keyNow = useRef(key);
  keyNow.current = key;
  const read = useCallback((at: string | null): string => (at === null ? own.current : (drafts.get(at) ?? "")), []);
  const set = useCallback(
    (next: string | ((now: string) => string)): void => {
      const at = keyNow.current;
      const value = typeof next === "function" ? next(read(at)) : next;
      if (at === null) own.current = value;
      else updateDraft(at, () => value);
      redraw((count) => count + 1);
    },
    [read],
  );
  const now = useCallback(() => read(keyNow.current), [read]);
  return { text: read(key), now, set };
}

/** Test seam: a fresh page keeps no drafts. */
export function clearDraftsForTests(): void {
  drafts.clear();
}
