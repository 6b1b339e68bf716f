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
export function useLocalItems(log: readonly EventRecord[]): LocalItems {
  const [items, setItems] = useState<readonly LocalItem[]>([]);
  const nextId = useRef(1);
  const seenEvents = useRef(new Set<number>());

  const add = useCallback((item: NewLocalItem): void => {
    const id = nextId.current++;
    setItems((now) => {
      if (
        item.kind === "shot" &&
        now.some((shown) => shown.kind === "shot" && shown.capture.path === item.capture.path)
      )
        return now;
      return [...now, { ...item, id }];
    });
  }, []);
  const clear = useCallback((): void => setItems([]), []);

  useEffect(() => {
    for (const capture of newCaptures(log, seenEvents.current)) add({ kind: "shot", capture });
  }, [log]);

  return { items, add, clear };
}
