import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import type { EventRecord } from "../../client/records";
import { newCaptures, type LocalItem, type NewLocalItem } from "./local-items";

export interface LocalItems {
  items: readonly LocalItem[];
  add(item: NewLocalItem): void;
  clear(): void;
}

/**
 * The chat's local items, with the captures the event stream announces. A capture the view already
 * shows (its own "Read screen" answer and the stream's announcement of it) shows once.
 */
/** The capture an entry shows (its own card, or a routed screen result's), if any. */
function capturePath(item: LocalItem | NewLocalItem): string {
  if (item.kind === "shot") return item.capture.path;
  return item.kind === "routed" && item.result.routed === "screen" ? item.result.path : "";
}

export function useLocalItems(log: readonly EventRecord[]): LocalItems {
  const [items, setItems] = useState<readonly LocalItem[]>([]);
  const nextId = useRef(1);
  const seenCaptures = useRef(new Set<string>());

  const add = useCallback((item: NewLocalItem): void => {
    const id = nextId.current++;
    setItems((now) => {
      const path = capturePath(item);
      if (path && now.some((shown) => capturePath(shown) === path)) return now;
      return [...now, { ...item, id }];
    });
  }, []);
  const clear = useCallback((): void => setItems([]), []);

  useEffect(() => {
    for (const capture of newCaptures(log, seenCaptures.current)) add({ kind: "shot", capture });
  }, [log]);

  return { items, add, clear };
}
