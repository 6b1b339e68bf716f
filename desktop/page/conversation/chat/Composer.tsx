import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { Icon, MicOutline } from "../../kit/icons";
import type { Microphone } from "../voice/recorder";

const MAX_HEIGHT = 120;

interface Props {
  text: string;
  onText: (text: string) => void;
  /**
   * Called by Enter (without Shift) and the send button with the field's text as it stands: a
   * key pressed right after typing may come before the view has drawn what was typed.
   */
  onSend: (text: string) => void;
  /** A send is under way (or cannot start): neither Enter nor the button sends, whatever is typed. */
  blocked: boolean;
  placeholder: string;
  label: string;
  sendLabel: string;
  /** Enter sends even an empty text (which sends nothing) instead of breaking the line. */
  enterAlwaysSends?: boolean;
  /** Drawn before the text field (the attach button). */
  before?: ComponentChildren;
  microphone?: Microphone;
}

/** A chat composer: the growing text area, an optional microphone inside it, and send. */
export function Composer(props: Props) {
  const { text, onText, onSend, microphone } = props;
  const area = useRef<HTMLTextAreaElement>(null);
  // Typing goes here as soon as a conversation or chat opens (as it is drawn: focus moved later
  // would take it from whatever the user went to first).
  useLayoutEffect(() => area.current?.focus(), []);
  // The area grows with its text up to its cap, then scrolls.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, MAX_HEIGHT)}px`;
  }, [text]);
  return (
    <div class="chat-composer">
      {props.before}
      <div class={microphone ? "chat-field-wrap chat-with-mic" : "chat-field-wrap"}>
        <textarea
          ref={area}
          rows={1}
          placeholder={props.placeholder}
          aria-label={props.label}
          value={text}
          onInput={(event) => onText(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter" || event.shiftKey || event.isComposing) return;
            const typed = event.currentTarget.value;
            if (!props.enterAlwaysSends && !typed.trim()) return;
            event.preventDefault();
            // Enter follows the send button: what is typed waits in the box until it can go.
            if (!props.blocked) onSend(typed);
          }}
        />
        {microphone && (
          <button
            type="button"
            class={microphone.recording ? "chat-mic-btn chat-mic-btn-on" : "chat-mic-btn"}
            aria-label={microphone.recording ? "Stop recording and send" : "Speak"}
            onClick={microphone.toggle}
          >
            {microphone.recording ? <Icon name="stop" size={15} /> : <MicOutline size={15} />}
          </button>
        )}
      </div>
      <button
        type="button"
        class="chat-send-btn"
        aria-label={props.sendLabel}
        disabled={props.blocked || !text.trim()}
        onClick={() => onSend(area.current?.value ?? text)}
      >
        <Icon name="send" />
      </button>
    </div>
  );
}
