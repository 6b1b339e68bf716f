import { useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useRead } from "../../client/read";
import { TimeAgo } from "../../kit/TimeAgo";
import { Icon } from "../../kit/icons";
import { useInSight } from "../../kit/in-sight";
import { REFRESH_EVENT } from "../../kit/places";
import { type ChatCard, type Conversation, NewChatAnswer } from "../../client/records";
import { check, MISFIT } from "../../client/schema";
import { cardClass, cardFootLabel, cardLastLine, searchConversations } from "./card-rules";
import { guarded } from "../../kit/guarded";
import { ChatSettingsDialog as ChatSettingsDialogView } from "./ChatSettingsDialog";
import { CardIconBox } from "./KindIcon";
import "./directory.css";
import { ignore } from "../../client/ignore";

export const CARDS_POLL_MS = 5000;

// The last cards read, kept for the page's life so a reopened directory shows them at once.
let cachedCards: readonly ChatCard[] = [];

/** Test seam: a fresh page has no cards yet. */
export function forgetCachedCardsForTests(): void {
  cachedCards = [];
}

// A fault in the dialog shows on its own sheet, which still closes.
const ChatSettingsDialog = guarded(ChatSettingsDialogView, "Add chat");

interface Props {
  onOpenCard: (card: ChatCard) => void;
  onOpenConversation: (id: string) => void;
}

function CardButton({ card, onOpen }: { card: ChatCard; onOpen: () => void }) {
  return (
    <button type="button" class={cardClass(card)} data-card={card.key} onClick={onOpen}>
      <span class="dir-card-row">
        <CardIconBox kind={card.key} picture={card.icon} />
        {card.busy && (
          <span class="dir-live">
            <span class="dot b-green" />
            Live
          </span>
        )}
      </span>
      <span class="dir-title">{card.title}</span>
      <span class="dir-purpose">{card.purpose}</span>
      <span class="dir-last">{cardLastLine(card)}</span>
      <span class="dir-foot">{cardFootLabel(card)}</span>
    </button>
  );
}

function RecentRow({ conversation, onOpen }: { conversation: Conversation; onOpen: () => void }) {
  return (
    <button type="button" class="dir-recent-row" onClick={onOpen}>
      <span class="dir-recent-icon">
        <Icon name="chat" size={16} />
      </span>
      <span class="dir-recent-text">
        <b class="ellipsis">{conversation.title}</b>
        <span class="muted ellipsis">{conversation.last_message || "No messages yet"}</span>
      </span>
      <span class="muted tiny">
        <TimeAgo seconds={conversation.updated_at} />
      </span>
    </button>
  );
}

/** The chat view's first screen: the chat cards, an add card, and the searchable recent chats. */
export function ChatDirectory({ onOpenCard, onOpenConversation }: Props) {
  const cards = useRead(
    () =>
      ask(endpoint("chatCards")).then((list) => {
        // Kept even when the directory has closed meanwhile: it shows at once next time.
        cachedCards = list;
        return list;
      }),
    [],
    { everyMs: CARDS_POLL_MS },
  );
  const conversations = useRead(() => ask(endpoint("conversations")), []);
  const [search, setSearch] = useState("");
  const [adding, setAdding] = useState(false);
  const refreshes = useRef({ cards: cards.refresh, conversations: conversations.refresh });
  refreshes.current = { cards: cards.refresh, conversations: conversations.refresh };

  useEffect(() => {
    const refresh = (): void => {
      refreshes.current.cards().catch(ignore);
      refreshes.current.conversations().catch(ignore);
    };
    window.addEventListener(REFRESH_EVENT, refresh);
    return () => window.removeEventListener(REFRESH_EVENT, refresh);
  }, []);

  const newChat = (): void => {
    ask(endpoint("conversationCreate"), { title: "New conversation" }).then(
      (answer) => onOpenConversation(answer.id),
      ignore,
    );
  };

  const added = (answer: unknown): void => {
    setAdding(false);
    const chat = check(NewChatAnswer, answer, endpoint("chatCardCreate").path);
    if (chat === MISFIT) return;
    onOpenCard({
      key: "custom",
      title: chat.title,
      purpose: chat.purpose,
      color: null,
      icon: null,
      busy: false,
      recent: [],
      available: true,
      reason: null,
      project: null,
      conversation_id: chat.id,
      mode: null,
      skills: null,
      chrome: null,
    });
  };

  const shown = searchConversations(conversations.value ?? [], search);
  const err = cards.failure ? errorText(cards.failure) : "";
  const errLine = useInSight<HTMLDivElement>(err);
  return (
    <div class="body dir">
      <div class="dir-cards">
        {(cards.value ?? cachedCards).map((card, at) => (
          <CardButton key={`${card.key}:${card.conversation_id ?? at}`} card={card} onOpen={() => onOpenCard(card)} />
        ))}
        <button type="button" class="dir-card dir-card-add" onClick={() => setAdding(true)}>
          <span class="dir-card-row">
            <span class="dir-icon">
              <Icon name="plus" />
            </span>
          </span>
          <span class="dir-title">Add chat</span>
          <span class="dir-purpose">A new chat — add skills to make it an agent</span>
        </button>
      </div>
      {err && (
        <div class="err" ref={errLine}>
          {err}
        </div>
      )}
      <div class="sechead">
        <h2>Recent chats</h2>
        <button type="button" class="link" onClick={newChat}>
          New chat
        </button>
      </div>
      <input
        class="input"
        type="search"
        placeholder="Search chats…"
        aria-label="Search chats"
        value={search}
        onInput={(event) => setSearch(event.currentTarget.value)}
      />
      <div class="card dir-recent">
        {shown.map((conversation) => (
          <RecentRow
            key={conversation.id}
            conversation={conversation}
            onOpen={() => onOpenConversation(conversation.id)}
          />
        ))}
        {shown.length === 0 && <p class="muted">{search ? "No chat matches that." : "No chats yet."}</p>}
      </div>
      {adding && <ChatSettingsDialog onClose={() => setAdding(false)} onSaved={added} />}
    </div>
  );
}
