import { useState } from "preact/hooks";
import { ask, tell } from "../../client/api";
import { endpoint, type Call } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { useLiveSelection } from "../../client/live-status";
import { usePanelShown } from "../../client/panel-shown";
import type { BusySlot } from "../../client/busy";
import { useRead } from "../../client/read";
import { type RemoteChatMessage, type RemoteSession } from "../../client/records";
import { ActionButton } from "../../kit/ActionButton";
import { Reveal, revealText } from "../../kit/Reveal";
import { useStepPulse } from "../../kit/step-pulse";
import { idleLeft, OFFLINE_DECISION_TEXT } from "./approval-rules";
import { useSeenGuard } from "./seen";
import "./approvals.css";

export const REMOTE_CHAT_POLL_MS = 2500;

interface Props {
  sessions: readonly RemoteSession[];
  /** Asks the frame to poll the sessions now. */
  poll: () => void;
}

/**
 * Remote-control requests waiting for an answer and the sessions running now. Names and messages
 * come from other devices: their hidden characters are shown, so a name cannot disguise itself.
 */
export function RemoteSessions({ sessions, poll }: Props) {
  const slot = useBusySlot();
  const online = useLiveSelection((live) => live.online);
  const [chatId, setChatId] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  // A chat whose session ended is closed, and its poll stops with it.
  const openChat = sessions.some((s) => s.id === chatId && s.state !== "pending") ? chatId : null;
  // Kept across a switch of chats: the old messages show until the new chat's first answer.
  // A chat stays open while the panel is collapsed; like every read, it pauses meanwhile.
  const chatRead = useRead(openChat ? () => ask(endpoint("remoteChat", { id: openChat })) : null, [openChat], {
    everyMs: REMOTE_CHAT_POLL_MS,
  });
  const messages = chatRead.value ?? NO_MESSAGES;

  if (sessions.length === 0) return null;

  const act = (name: string, call: Call<unknown>, body?: unknown): void => {
    void slot.run(name, () => tell(call, body)).finally(poll);
  };

  return (
    <div class="appr-remote-host">
      {sessions.map((s) =>
        s.state === "pending" ? (
          <PendingRequest key={s.id} session={s} slot={slot} act={act} online={online} />
        ) : (
          <LiveSession
            key={s.id}
            session={s}
            slot={slot}
            act={act}
            online={online}
            toggleChat={() => setChatId(openChat === s.id ? null : s.id)}
            chat={openChat === s.id ? { messages, draft, setDraft } : null}
          />
        ),
      )}
      {!online && <div class="muted">{OFFLINE_DECISION_TEXT}</div>}
      {slot.err && <div class="err">{slot.err}</div>}
    </div>
  );
}

type Act = (name: string, call: Call<unknown>, body?: unknown) => void;
const NO_MESSAGES: readonly RemoteChatMessage[] = [];

interface PendingProps {
  session: RemoteSession;
  slot: BusySlot;
  act: Act;
  online: boolean;
}

/** A request to watch or control this computer: like an approval, it takes no press unseen. */
function PendingRequest({ session, slot, act, online }: PendingProps) {
  const control = session.requested_mode === "control";
  const decide = endpoint("remoteDecide", { id: session.id });
  // Several requests may show at once: each button's slot name carries its session.
  const named = (action: string): string => `${action}:${session.id}`;
  const guard = useSeenGuard(session.id);
  const answer = (action: string, body: unknown) => (): void => guard.press(() => act(named(action), decide, body));
  const rest = { held: !guard.seen, disabled: !online, title: online ? undefined : OFFLINE_DECISION_TEXT };
  return (
    <div
      class={guard.seen ? "approval" : "approval appr-unseen"}
      data-remote={session.id}
      ref={guard.ref}
      onKeyDown={guard.onKeyDown}
    >
      <b class="appr-clamp2">
        <Reveal text={session.viewer_name} /> wants to {control ? "control" : "watch"} this PC
      </b>
      <div class="muted">
        {control
          ? "Control means their taps and typing reach your mouse and keyboard. You can allow watching only."
          : "They would see your screen live, and you could chat. Nothing they do reaches your mouse."}
      </div>
      <div class="row wrap">
        {control && (
          <ActionButton
            slot={slot}
            name={named("control")}
            running="Allowing…"
            class="btn small primary"
            {...rest}
            onClick={answer("control", { allow: true, mode: "control" })}
          >
            Allow control
          </ActionButton>
        )}
        <ActionButton
          slot={slot}
          name={named("view")}
          running="Allowing…"
          class={control ? "btn small" : "btn small primary"}
          {...rest}
          onClick={answer("view", { allow: true, mode: "view" })}
        >
          Allow watching only
        </ActionButton>
        <ActionButton
          slot={slot}
          name={named("decline")}
          running="Declining…"
          class="btn small danger"
          {...rest}
          onClick={answer("decline", { allow: false })}
        >
          Decline
        </ActionButton>
      </div>
    </div>
  );
}

interface LiveProps {
  session: RemoteSession;
  slot: BusySlot;
  act: Act;
  online: boolean;
  toggleChat: () => void;
  /** The open chat's messages and draft, when this session's chat is the open one. */
  chat: ChatState | null;
}

interface ChatState {
  messages: readonly RemoteChatMessage[];
  draft: string;
  setDraft: (text: string) => void;
}

function LiveSession({ session, slot, act, online, toggleChat, chat }: LiveProps) {
  const idle = idleLeft(session.idle_left);
  const dot = useStepPulse<HTMLSpanElement>(usePanelShown());
  return (
    <div class="card col appr-remote-live" data-remote={session.id}>
      <div class="row">
        <span ref={dot} class="dot b-red appr-pulse-dot" />
        <span class="grow">
          <b>{session.mode === "control" ? "Controlled" : "Watched"}</b> by <Reveal text={session.viewer_name} />
        </span>
        <span class="muted tiny" title="Ends after twenty minutes without interaction">
          ends if idle in <span class={idle.warn ? "mono appr-warn-text" : "mono"}>{idle.text}</span>
        </span>
      </div>
      <div class="row">
        <button class={chat ? "btn small btn-on" : "btn small"} aria-pressed={!!chat} onClick={toggleChat}>
          Chat
        </button>
        <ActionButton
          slot={slot}
          name={`end:${session.id}`}
          running="Stopping…"
          class="btn small danger"
          disabled={!online}
          title={online ? undefined : OFFLINE_DECISION_TEXT}
          onClick={() => act(`end:${session.id}`, endpoint("remoteEnd", { id: session.id }))}
        >
          Stop sharing
        </ActionButton>
      </div>
      {chat && <RemoteChat session={session} slot={slot} act={act} chat={chat} />}
    </div>
  );
}

interface ChatProps {
  session: RemoteSession;
  slot: BusySlot;
  act: Act;
  chat: ChatState;
}

function RemoteChat({ session, slot, act, chat }: ChatProps) {
  const busy = !!slot.busy;
  const { messages, draft: text, setDraft: setText } = chat;
  const selfId = useLiveSelection((live) => live.devices.find((d) => d.self)?.id);

  /** Sends what the field holds; Enter passes the field's own value, which a redraw may not have caught up with. */
  const send = (typed: string = text): void => {
    const body = typed.trim();
    // While another action holds the slot the message would be dropped: keep it in the field.
    if (!body || busy) return;
    setText("");
    act("send", endpoint("remoteChatSend", { id: session.id }), { body });
  };

  return (
    <div class="col">
      {messages.length === 0 && <div class="muted tiny">No messages yet.</div>}
      {messages.map((m) => (
        <div key={m.id} class={m.from_device_id === selfId ? "bubble bubble-me" : "bubble bubble-ai"}>
          <Reveal text={m.body} />
        </div>
      ))}
      <div class="row">
        <input
          class="input grow"
          placeholder={`Message ${revealText(session.viewer_name)}…`}
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              send(e.currentTarget.value);
            }
          }}
        />
        <ActionButton
          slot={slot}
          name="send"
          running="Sending…"
          class="btn small primary"
          disabled={!text.trim()}
          onClick={() => send()}
        >
          Send
        </ActionButton>
      </div>
    </div>
  );
}
