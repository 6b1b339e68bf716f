/**
 * The chat view's reads: the conversation list on open and on every stream tick, and the selected
 * conversation's newest messages and context items whenever the selection or the tick changes.
 */
import { useEffect, useRef, useState } from "preact/hooks";
import { request } from "../../client/api";
import type { ChatMessage, ContextItem, Conversation, ConversationDetail } from "../records";

export interface ConversationReads {
  conversations: readonly Conversation[];
  messages: readonly ChatMessage[];
  context: readonly ContextItem[];
  /** Takes an item out at once after the control plane removed it. */
  dropContextItem(id: string): void;
}

export function conversationPath(id: string, rest = ""): string {
  return `/api/conversations/${encodeURIComponent(id)}${rest}`;
}

export function useConversationReads(
  selected: string | null,
  tick: number,
  /** `asked` is the selection when the read started. */
  onList: (list: readonly Conversation[], asked: string | null) => void,
  onListFailed: (error: unknown) => void,
): ConversationReads {
  const [conversations, setConversations] = useState<readonly Conversation[]>([]);
  const [messages, setMessages] = useState<readonly ChatMessage[]>([]);
  const [context, setContext] = useState<readonly ContextItem[]>([]);
  const current = useRef(selected);
  current.current = selected;
  const listCallbacks = useRef({ onList, onListFailed });
  listCallbacks.current = { onList, onListFailed };

  useEffect(() => {
    const asked = current.current;
    request<Conversation[]>("GET", "/api/conversations").then(
      (list) => {
        setConversations(list);
        listCallbacks.current.onList(list, asked);
      },
      (error: unknown) => listCallbacks.current.onListFailed(error),
    );
  }, [tick]);

  // Another conversation's lists never show under this one, not even for a moment.
  useEffect(() => {
    setMessages([]);
    setContext([]);
  }, [selected]);

  useEffect(() => {
    if (!selected) return;
    const stillSelected = (): boolean => current.current === selected;
    request<ChatMessage[]>("GET", conversationPath(selected, "/messages?limit=80")).then(
      (list) => stillSelected() && setMessages(list),
      () => undefined,
    );
    request<ConversationDetail>("GET", conversationPath(selected)).then(
      (detail) => stillSelected() && setContext(detail?.attachments ?? []),
      () => undefined,
    );
  }, [selected, tick]);

  return {
    conversations,
    messages,
    context,
    dropContextItem: (id) => setContext((items) => items.filter((item) => item.id !== id)),
  };
}
