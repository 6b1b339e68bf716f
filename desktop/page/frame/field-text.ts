import { useRef, useState } from "preact/hooks";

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

/** The text of a field the user types into, kept as state and as typed this moment. */
export function useFieldText(initial: string): FieldText {
  const [text, setText] = useState(initial);
  const typed = useRef(initial);
  return {
    text,
    now: () => typed.current,
    onInput: (event) => {
      typed.current = event.currentTarget.value;
      setText(typed.current);
    },
  };
}
