import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

/**
 * Brings an element into sight whenever `shown` changes to something: a result or an error line
 * that an action put below the fold would look to the user like nothing happened. The scrolling
 * boxes' own scroll padding keeps it clear of what floats over their bottom.
 */
export function useInSight<T extends Element>(shown: unknown): RefObject<T> {
  const ref = useRef<T>(null);
  useEffect(() => {
    const element = ref.current;
    if (!shown || !element?.scrollIntoView) return undefined;
    element.scrollIntoView({ block: "nearest" });
    if (typeof requestAnimationFrame !== "function") return undefined;
    // What the same action changed above it (an approval's banner) is laid out by the next frame.
    const frame = requestAnimationFrame(() => element.scrollIntoView({ block: "nearest" }));
    return () => cancelAnimationFrame(frame);
  }, [shown]);
  return ref;
}
