import { useState } from "preact/hooks";
import { ask, emptyAsDefault, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { copyText } from "../../client/clipboard";
import { refreshWork } from "../../client/live-status";
import { ChatFetchResult, type WebChatMessage } from "../../client/records";
import { ActionButton } from "../../kit/ActionButton";
import { useInSight } from "../../kit/in-sight";
import "./webchat.css";
import { ignore } from "../../client/ignore";

export const TONES = [
  ["professional", "Professional"],
  ["casual", "Casual"],
  ["short", "Short"],
] as const;
type Tone = (typeof TONES)[number][0];

function Bubble({ message }: { message: WebChatMessage }) {
  const label = message.sender + (message.time ? ` · ${message.time}` : "");
  return (
    <div class={message.direction === "out" ? "bubble bubble-me" : "bubble bubble-ai"}>
      <span class="lbl">{label}</span>
      <br />
      {message.text}
    </div>
  );
}

/**
 * Answers a chat open in the browser on this PC: reads it (or takes it pasted), drafts a reply
 * locally, types the draft into the page, or asks to send it — which waits for the user's approval.
 */
export function WebChatBridge() {
  const [chat, setChat] = useState<ChatFetchResult | null>(null);
  const [pasted, setPasted] = useState("");
  const [draft, setDraft] = useState("");
  const [tone, setTone] = useState<Tone>("professional");
  const [instruction, setInstruction] = useState("");
  const [language, setLanguage] = useState("");
  const slot = useBusySlot();

  const fetchChat = (): void => void slot.run("fetch", async () => setChat(await ask(endpoint("webChatFetch"))));
  const fetchOlder = (shown: ChatFetchResult): void =>
    void slot.run("older", async () => {
      const older = { older: true, conversation_id: shown.conversation_id };
      setChat(await ask(endpoint("webChatFetch", {}, older)));
    });
  const snapshot = (): void =>
    void slot.run("shot", async () => {
      await tell(endpoint("webChatSnapshot"));
      slot.setMsg("Screenshot of this chat saved to the conversation.");
    });
  const importPasted = (): void =>
    void slot.run("paste", async () => {
      const created = await ask(endpoint("conversationCreate"), { title: "Pasted conversation" });
      setChat(await ask(endpoint("conversationPaste", { id: created.id }), { text: pasted }));
    });
  const draftReply = (shown: ChatFetchResult): void =>
    void slot.run("draft", async () => {
      const answer = await ask(endpoint("conversationDraft", { id: shown.conversation_id }), {
        tone,
        instruction: emptyAsDefault(instruction),
        language: emptyAsDefault(language),
      });
      setDraft(answer.draft);
    });
  const insert = (): void =>
    void slot.run("insert", async () => {
      await tell(endpoint("webChatInsert"), { text: draft });
      slot.setMsg("Inserted into the chat box — not sent.");
    });
  const send = (): void =>
    void slot.run("send", async () => {
      await tell(
        endpoint("webChatSend"),
        chat ? { text: draft, conversation_id: chat.conversation_id } : { text: draft },
      );
      await refreshWork().catch(ignore);
      slot.setMsg("Send requested — approve it in the banner.");
    });

  const message = slot.err || slot.msg;
  const chatBox = useInSight<HTMLDivElement>(chat);
  const messageBox = useInSight<HTMLDivElement>(message);
  return (
    <div class="body webchat">
      <div class="grid2 webchat-fill">
        <div class="col scroll">
          <div class="row wrap">
            <ActionButton slot={slot} name="fetch" running="Reading…" class="btn primary" onClick={fetchChat}>
              Fetch from screen
            </ActionButton>
            {chat && (
              <>
                <ActionButton slot={slot} name="older" running="Reading…" onClick={() => fetchOlder(chat)}>
                  Fetch older
                </ActionButton>
                <ActionButton slot={slot} name="shot" running="Saving…" onClick={snapshot}>
                  Snapshot
                </ActionButton>
              </>
            )}
          </div>
          {chat && (
            <div class="card" data-chat={chat.conversation_id} ref={chatBox}>
              <div class="row">
                <b class="grow ellipsis">{chat.contact || "Conversation"}</b>
                <span class="chip s-idle">{chat.platform}</span>
              </div>
              <div class="muted">
                {chat.visible_count} visible messages via {chat.method} — earlier history may exist
              </div>
              <div class="col tight webchat-messages">
                {chat.messages.map((each, at) => (
                  <Bubble key={at} message={each} />
                ))}
              </div>
            </div>
          )}
          <details class="card">
            <summary class="lbl pointer">Paste a conversation instead</summary>
            <textarea
              class="input gap8"
              rows={5}
              aria-label="Pasted conversation"
              placeholder={"Client: …\nMe: …"}
              value={pasted}
              onInput={(event) => setPasted(event.currentTarget.value)}
            />
            <ActionButton
              slot={slot}
              name="paste"
              running="Importing…"
              class="btn gap8"
              disabled={!pasted.trim()}
              onClick={importPasted}
            >
              Import
            </ActionButton>
          </details>
        </div>
        <div class="col">
          <div class="lbl">Reply</div>
          <div class="row">
            <select
              class="input"
              aria-label="Tone"
              value={tone}
              onChange={(event) => setTone(event.currentTarget.value as Tone)}
            >
              {TONES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
            <input
              class="input grow"
              aria-label="Language"
              placeholder="Translate to…"
              value={language}
              onInput={(event) => setLanguage(event.currentTarget.value)}
            />
          </div>
          <input
            class="input"
            aria-label="Instruction"
            placeholder="Instruction (optional), e.g. don’t commit to a date"
            value={instruction}
            onInput={(event) => setInstruction(event.currentTarget.value)}
          />
          <ActionButton
            slot={slot}
            name="draft"
            running="Drafting locally…"
            class="btn soft"
            disabled={!chat}
            onClick={() => chat && draftReply(chat)}
          >
            {draft ? "Rewrite" : "Draft reply"}
          </ActionButton>
          <textarea
            class="input webchat-draft-box"
            aria-label="Draft"
            placeholder="Draft appears here (local Gemma). Edit freely."
            value={draft}
            onInput={(event) => setDraft(event.currentTarget.value)}
          />
          <div class="row wrap">
            <button type="button" class="btn" disabled={!draft} onClick={() => copyText(draft)}>
              Copy
            </button>
            <ActionButton slot={slot} name="insert" running="Inserting…" disabled={!draft} onClick={insert}>
              Insert
            </ActionButton>
            <span class="grow" />
            <ActionButton
              slot={slot}
              name="send"
              running="Sending…"
              class="btn primary"
              disabled={!draft}
              onClick={send}
            >
              Send…
            </ActionButton>
          </div>
          {message && (
            <div class="card muted" role="status" ref={messageBox}>
              {message}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
