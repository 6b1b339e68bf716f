/**
 * The chat view's reads: the conversation list on open and on every stream tick, and the selected
 * conversation's newest messages and context items whenever the selection or the tick changes.
 * A burst of stream events costs a few spaced reads of each list, never one per event, and an
 * answer for a conversation that is no longer selected is never shown.
 */
import { useEffect, useRef, useState } from "preact/hooks";
import { ask } from "../../client/api";
import { endpoint } from "../../client/contract";
import { Reader } from "../../client/read";
import { type ChatMessage, type ContextItem, type Conversation } from "../../client/records";
import { ignore } from "../../client/ignore";

/** Reads of one list that stream events ask for start at least this far apart. */
export const TICK_READ_GAP_MS = 250;

export interface ConversationReads {
  conversations: readonly Conversation[];
  messages: readonly ChatMessage[];
  context: readonly ContextItem[];
  /** Takes an item out at once after the control plane removed it. */
  dropContextItem(id: string): void;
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
  const callbacks = useRef({ onList, onListFailed });
  callbacks.current = { onList, onListFailed };
  const listReader = useRef<Reader<{ list: Conversation[]; asked: string | null }> | null>(null);
  const selectionReaders = useRef<Reader<unknown>[]>([]);

  useEffect(() => {
    const reader = new Reader(
      async () => {
        const asked = current.current;
        return { list: await ask(endpoint("conversations")), asked };
      },
      ({ list, asked }) => {
        setConversations(list);
        callbacks.current.onList(list, asked);
      },
      { gapMs: TICK_READ_GAP_MS },
    );
    listReader.current = reader;
    return () => reader.stop();
  }, []);

  useEffect(() => {
    listReader.current?.run().catch((error: unknown) => callbacks.current.onListFailed(error));
  }, [tick]);

  // Another conversation's lists never show under this one, not even for a moment.
  useEffect(() => {
    setMessages([]);
    setContext([]);
    if (!selected) {
      selectionReaders.current = [];
      return undefined;
    }
    const readers = [
      new Reader(() => ask(endpoint("conversationMessages", { id: selected }, { limit: 80 })), setMessages, {
        gapMs: TICK_READ_GAP_MS,
      }),
      new Reader(
        () => ask(endpoint("conversation", { id: selected })),
        (detail) => setContext(detail.attachments),
        { gapMs: TICK_READ_GAP_MS },
      ),
    ] as Reader<unknown>[];
    selectionReaders.current = readers;
    return () => {
      for (const reader of readers) reader.stop();
    };
  }, [selected]);

  useEffect(() => {
    for (const reader of selectionReaders.current) reader.run().catch(ignore);
  }, [selected, tick]);

  return {
    conversations,
    messages,
    context,
    dropContextItem: (id) => setContext((items) => items.filter((item) => item.id !== id)),
  };
}
