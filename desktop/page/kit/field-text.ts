import { useDraft } from "./drafts";

export interface FieldText {
  /** The text as last drawn: for what the view shows, such as a button enabled by it. */
  text: string;
  /**
   * The text the field holds at this moment. The page draws once a frame, so a key pressed right
   * after the last letter (Enter, or a click) may come before the draw that brings it into `text`:
   * what is sent is read here.
   */
  now(): string;
  onInput(event: { currentTarget: { value: string } }): void;
}

/**
 * The text of a field the user types into, kept as state and as typed this moment. With a
 * `draftKey` the text is a draft that outlives the view (see `useDraft`).
 */
export function useFieldText(initial: string, draftKey: string | null = null): FieldText {
  const draft = useDraft(draftKey, initial);
  return {
    text: draft.text,
    now: draft.now,
    onInput: (event) => draft.set(event.currentTarget.value),
  };
}
