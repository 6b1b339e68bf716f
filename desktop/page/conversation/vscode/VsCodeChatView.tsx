import { useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useRead } from "../../client/read";
import { useBusySlot } from "../../client/busy";
import { Icon } from "../../kit/icons";
import { LongText } from "../chat/LongText";
import { Composer } from "../chat/Composer";
import { useComposerText } from "../chat/composer-text";
import { type VsCodeMessage, VsCodeSendAnswer } from "../../client/records";
import { agentName, scrollMark, sendResult, statusLine, stepsLabel } from "./vscode-texts";
import { VsCodeSessionTabs } from "./VsCodeSessionTabs";
import "./vscode.css";

export const VSCODE_POLL_MS = 2000;

function chatRead(session: string | null) {
  return endpoint("vscodeChat", {}, { limit: 60, session });
}

/** The reason VS Code gives, without a full stop of its own before the hint that follows. */
function unavailableText(reason: string | null | undefined): string {
  return `${(reason ?? "").replace(/\.+$/, "")}. Open Claude Code or Codex in VS Code and it shows here.`;
}

function VsMessageBubble({
  message,
  expanded,
  onSteps,
}: {
  message: VsCodeMessage;
  expanded: boolean;
  onSteps: () => void;
}) {
  const assistant = message.role === "assistant";
  return (
    <div class={message.role === "user" ? "bubble bubble-me" : "bubble bubble-ai"} data-message={message.id}>
      {message.text && <LongText text={message.text} markdown={assistant} />}
      {assistant && message.steps > 0 && (
        <button type="button" class="vs-steps-btn" aria-expanded={expanded} onClick={onSteps}>
          {stepsLabel(message.steps)}
        </button>
      )}
      {assistant && expanded && (
        <div class="steps mono">
          {message.tools.map((tool, at) => (
            <div key={at}>{tool}</div>
          ))}
        </div>
      )}
    </div>
  );
}

/** The agent chat inside VS Code, mirrored live, with a composer that types into it. */
export function VsCodeChatView({ onBack }: { onBack: () => void }) {
  const composer = useComposerText();
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [session, setSession] = useState<string | null>(null);
  const mark = useRef(0);
  const end = useRef<HTMLDivElement>(null);
  const slot = useBusySlot();
  const chat = useRead(() => ask(chatRead(session)).then((state) => ({ session, state })), [session], {
    everyMs: VSCODE_POLL_MS,
  });
  // Until the chosen session's first answer, the view stays empty.
  const state = chat.value?.session === session ? chat.value.state : null;
  const err = chat.failure ? errorText(chat.failure) : "";

  useEffect(() => {
    const next = scrollMark(state);
    if (next === mark.current) return;
    mark.current = next;
    end.current?.scrollIntoView?.({ block: "end" });
  }, [state]);

  const pick = (key: string | null): void => {
    setSession(key);
    mark.current = 0;
  };

  const name = agentName(state);
  const send = (typed: string): void => {
    if (slot.busy) return;
    const message = composer.take(typed);
    if (message === null) return;
    // The chat on screen takes the message: the chosen one, or the newest while "Newest" is on.
    const to = session === null ? {} : { session };
    void slot.run("send", async () => {
      let answer: VsCodeSendAnswer;
      try {
        answer = await ask(endpoint("vscodeSend"), {
          text: message,
          agent: state?.agent || "claude",
          ...to,
        });
      } catch (error) {
        composer.giveBack(message);
        throw error;
      }
      const result = sendResult(answer, name);
      if (result.bad) {
        composer.giveBack(message);
        slot.setErr(result.text);
        return;
      }
      slot.setMsg(result.text);
    });
  };

  const toggleSteps = (id: string): void =>
    setExpanded((now) => {
      const next = new Set(now);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  return (
    <>
      <div class="row cstrip">
        <button type="button" class="btn small" onClick={onBack}>
          <Icon name="back" size={16} />
          Chats
        </button>
        <div class="grow vs-head">
          <b class="ellipsis">{state?.title || "VS Code"}</b>
          {state?.available && <span class="muted tiny">{statusLine(state)}</span>}
        </div>
      </div>
      <div class="body chat-body">
        <VsCodeSessionTabs sessions={state?.sessions ?? []} chosen={session} onPick={pick} />
        {state && !state.available && <div class="card muted">{unavailableText(state.reason)}</div>}
        {state?.messages.map((message) => (
          <VsMessageBubble
            key={message.id}
            message={message}
            expanded={expanded.has(message.id)}
            onSteps={() => toggleSteps(message.id)}
          />
        ))}
        {state?.busy && <div class="bubble bubble-ai muted">{name} is working in VS Code…</div>}
        {err && <div class="err">{err}</div>}
        <div ref={end} data-end />
      </div>
      {slot.err && <div class="err vs-send-result">{slot.err}</div>}
      {slot.msg && <div class="card muted vs-send-result">{slot.msg}</div>}
      <Composer
        text={composer.text}
        onText={composer.setText}
        onSend={send}
        blocked={!!slot.busy}
        placeholder={`Message ${name} in VS Code`}
        label={`Message ${name} in VS Code`}
        sendLabel="Send to VS Code"
        enterAlwaysSends
      />
    </>
  );
}
