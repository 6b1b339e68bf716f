import { useRef } from "preact/hooks";
import { useDraft } from "../../frame/drafts";

/**
 * The words a failed send gives back, joined with what the box holds now. They were written
 * before anything typed since, so they come first; nothing in the box is overwritten.
 */
export function joinGivenBack(failed: string, now: string): string {
  return now.trim() ? `${failed}\n${now}` : failed;
}

export interface ComposerText {
  text: string;
  setText(text: string): void;
  /** The trimmed text to send, with the box cleared for the next message; null when blank. */
  take(typed: string): string | null;
  /** A send that did not arrive returns its words to the box. */
  giveBack(content: string): void;
}

/**
 * A composer's text under one rule for every chat: a send clears the box at once, so the user
 * can write the next message, and a send that fails gives its words back without wiping
 * anything typed meanwhile. With a `draftKey` the text is that place's draft, kept when the user
 * moves elsewhere. Words given back go to the box on screen: a send often selects the
 * conversation it started, so the box the user sees is where they look for them.
 */
export function useComposerText(draftKey: string | null = null): ComposerText {
  const draft = useDraft(draftKey);
  // Sends under way in the order made, and the words given back since the last send, which stand
  // first in the box: two failed sends come back in the order written, whichever fails first.
  const sends = useRef({
    next: 0,
    underWay: [] as { order: number; content: string }[],
    back: [] as { order: number; content: string }[],
  });
  return {
    text: draft.text,
    setText: draft.set,
    take(typed) {
      const content = typed.trim();
      if (!content) return null;
      draft.set("");
      const own = sends.current;
      own.back = [];
      own.underWay.push({ order: own.next++, content });
      return content;
    },
    giveBack(content) {
      const own = sends.current;
      const at = own.underWay.findIndex((send) => send.content === content);
      const order = at >= 0 ? (own.underWay.splice(at, 1)[0]?.order ?? own.next) : own.next;
      const before = own.back
        .filter((send) => send.order < order)
        .map((send) => send.content)
        .join("\n");
      own.back = [...own.back, { order, content }].sort((a, b) => a.order - b.order);
      draft.set((now) =>
        before && now.startsWith(before)
          ? joinGivenBack(before, joinGivenBack(content, now.slice(before.length).replace(/^\n/, "")))
          : joinGivenBack(content, now),
      );
    },
  };
}
