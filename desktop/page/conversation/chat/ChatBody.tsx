import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { RoutedResultCard } from "../routed/RoutedResultCard";
import type { ChatMessage } from "../../client/records";
import { toolCallLine } from "./chat-texts";
import type { LocalItem } from "./local-items";
import { LongText } from "./LongText";
import { ScreenshotCard } from "./ScreenshotCard";
import "./chat.css";

/** The agent's replies are drawn from their small markdown; everything else shows as written. */
function MessageBubble({ message }: { message: ChatMessage }) {
  const tools = toolCallLine(message);
  return (
    <>
      <div class={message.role === "user" ? "bubble bubble-me" : "bubble bubble-ai"} data-message={message.id}>
        <LongText text={message.content} markdown={message.role === "assistant"} />
      </div>
      {tools && <div class={`muted mono tiny${message.role === "user" ? " chat-mine" : ""}`}>{tools}</div>}
    </>
  );
}

function LocalEntry({ item }: { item: LocalItem }) {
  switch (item.kind) {
    case "shot":
      return <ScreenshotCard capture={item.capture} />;
    case "routed":
      return <RoutedResultCard result={item.result} />;
    case "note":
      return (
        <div class={item.bad ? "err" : "card muted"} data-note>
          <LongText text={item.text} />
        </div>
      );
  }
}

interface Props {
  messages: readonly ChatMessage[];
  local: readonly LocalItem[];
  sending: boolean;
  err: string;
  extra?: ComponentChildren;
}

/** Within this distance of the end the user is reading the end, not something further up. */
export const FOLLOW_SLACK_PX = 48;

/**
 * The conversation body: stored messages, then local items, then what is under way. Whatever is
 * added at the end is brought into sight, unless the user scrolled up to read; the user's own
 * send, an error and the microphone's help (answers to something they just did) regardless.
 */
export function ChatBody({ messages, local, sending, err, extra }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const toEnd = (): void => end.current?.scrollIntoView?.({ block: "end" });
  const onScroll = (): void => {
    const scroller = box.current;
    if (scroller)
      following.current = scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight < FOLLOW_SLACK_PX;
  };
  const empty = messages.length === 0 && local.length === 0;
  const hasExtra = Boolean(extra);
  useEffect(() => {
    // Another conversation (or a fresh one) starts at its end.
    if (empty) following.current = true;
    if (following.current) toEnd();
  }, [messages.length, local.length, empty]);
  useEffect(() => {
    if (!sending && !err && !hasExtra) return;
    following.current = true;
    toEnd();
  }, [sending, err, hasExtra]);
  return (
    <div class="body chat-body" ref={box} onScroll={onScroll}>
      {messages.map((message) => (
        <MessageBubble key={message.id} message={message} />
      ))}
      {local.map((item) => (
        <LocalEntry key={item.id} item={item} />
      ))}
      {sending && <div class="bubble bubble-ai muted">…</div>}
      {err && <div class="err">{err}</div>}
      {extra}
      <div ref={end} data-end />
    </div>
  );
}
