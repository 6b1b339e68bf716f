import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText, fileToBase64, isPolicyRefusal, tell } from "../client/api";
import { endpoint } from "../client/contract";
import { useBusySlot } from "../client/busy";
import { refreshWork, useLiveStatus } from "../client/live-status";
import { guarded } from "../kit/guarded";
import { Icon } from "../kit/icons";
import { ChatBody } from "./chat/ChatBody";
import { attachedNote, fetchedNote, replyToSpeak } from "./chat/chat-texts";
import { Composer } from "./chat/Composer";
import { useComposerText } from "./chat/composer-text";
import { ContextList } from "./chat/ContextList";
import { CLEARS_LOCAL_ITEMS, type SelectCause } from "./chat/local-items";
import { useConversationReads } from "./chat/use-conversation-reads";
import { useLocalItems } from "./chat/use-local-items";
import { ChatDirectory as ChatDirectoryView } from "./directory/ChatDirectory";
import { ChatSettingsDialog as ChatSettingsDialogView } from "./directory/ChatSettingsDialog";
import { type ChatCard, RoutedResult } from "../client/records";
import { MicHelpCard } from "./voice/MicHelpCard";
import { useVoiceRecorder } from "./voice/recorder";
import { NOTHING_HEARD_TEXT, nothingHeard, transcribe } from "./voice/transcribe";
import { VsCodeChatView as VsCodeChatViewPlain } from "./vscode/VsCodeChatView";
import { ChromeProfileSheet as ChromeProfileSheetView } from "../workbench/web/ChromeProfileSheet";
import "./chat/chat.css";
import { ignore } from "../client/ignore";

export type ChatScreen = "cards" | "chat" | "vscode";

export const ATTACH_ACCEPT = ".pdf,.docx,.txt,.md,.csv,.json,.log,.py,.ts,.tsx,.js,.png,.jpg,.jpeg,.webp";

// Each screen and sheet keeps its own faults: the rest of the chat goes on working.
const ChatDirectory = guarded(ChatDirectoryView, "Chats");
const ChatSettingsDialog = guarded(ChatSettingsDialogView, "Chat settings");
const VsCodeChatView = guarded(VsCodeChatViewPlain, "VS Code");
const ChromeProfileSheet = guarded(ChromeProfileSheetView, "Chrome profile");

/** The chat follows the stream at this pace: a burst of records redraws it a few times a second. */
export const LIVE_PACE_MS = 200;

/** Where the user talks to the agent: the directory, one conversation, or the VS Code chat. */
export function ChatView() {
  const live = useLiveStatus({ atMostEveryMs: LIVE_PACE_MS });
  const [screen, setScreen] = useState<ChatScreen>("cards");
  const [selected, setSelectedState] = useState<string | null>(null);
  const selectedRef = useRef<string | null>(null);
  // Kept per conversation beyond this view: moving to another place and back loses nothing typed.
  const composer = useComposerText(`chat:${selected ?? ""}`);
  const [micProblem, setMicProblem] = useState("");
  const [speakOn, setSpeakOn] = useState(false);
  const [contextOpen, setContextOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [chromeOpen, setChromeOpen] = useState(false);
  const spoken = useRef(new Set<string>());
  const picker = useRef<HTMLInputElement>(null);
  const slot = useBusySlot();
  const local = useLocalItems(live.log);

  const select = useCallback(
    (id: string, cause: SelectCause): void => {
      selectedRef.current = id;
      setSelectedState(id);
      if (CLEARS_LOCAL_ITEMS[cause]) local.clear();
    },
    [local.clear],
  );

  const reads = useConversationReads(
    selected,
    live.tick,
    (list, asked) => {
      const current = selectedRef.current;
      // A conversation the control plane no longer lists cannot take messages: let it go.
      if (current && current === asked && !list.some((c) => c.id === current)) {
        selectedRef.current = null;
        setSelectedState(null);
      }
      const first = list[0];
      if (!selectedRef.current && first) select(first.id, "first");
    },
    (error) => slot.setErr(errorText(error)),
  );

  useEffect(() => {
    const reply = replyToSpeak(reads.messages, speakOn, spoken.current);
    if (reply) tell(endpoint("speak"), { text: reply.content }).catch(ignore);
  }, [reads.messages, speakOn]);

  /** The query naming the selected conversation, if any, after `joiner`. */
  const selectedQuery = (): URLSearchParams | undefined =>
    selectedRef.current ? new URLSearchParams({ conversation_id: selectedRef.current }) : undefined;

  /** Follows the control plane into the conversation a command landed in. */
  const follow = (id: string | null | undefined): void => {
    if (id && id !== selectedRef.current) select(id, "command");
  };

  const send = (typed: string): void => {
    const content = composer.take(typed);
    if (content === null) return;
    void slot.run(
      "send",
      async () => {
        let result: RoutedResult;
        try {
          result = await ask(endpoint("command", {}, selectedQuery()), {
            content,
            input_mode: "text",
          });
        } catch (error) {
          // A refusal is the agent's answer to a message it got (and keeps in the conversation):
          // handing it back would invite sending it again. Any other failure never delivered it.
          if (!isPolicyRefusal(error)) composer.giveBack(content);
          throw error;
        }
        follow(result.conversation_id);
        if (result.routed && result.routed !== "chat") local.add({ kind: "routed", result });
        refreshWork().catch(ignore);
      },
      { takeOver: true },
    );
  };

  // The recorder waits for this hand-over: the listening colour shows until it has finished.
  const onRecording = (audio: Blob): Promise<unknown> =>
    slot.run(
      "voice",
      async () => {
        const answer = await transcribe(audio, selectedRef.current);
        if (nothingHeard(answer)) {
          local.add({ kind: "note", text: NOTHING_HEARD_TEXT, bad: true });
          return;
        }
        follow(answer.result?.conversation_id);
        refreshWork().catch(ignore);
      },
      { takeOver: true },
    );
  const onMicProblem = (problem: string): void => {
    if (problem.startsWith("MIC_")) setMicProblem(problem);
    else local.add({ kind: "note", text: problem, bad: true });
  };
  const microphone = useVoiceRecorder(onRecording, onMicProblem);

  const readScreen = (windowName?: string): void => {
    void slot.run("screen", async () => {
      const capture = await ask(endpoint("screenCapture", {}, { describe: true, match: windowName || null }));
      local.add({ kind: "shot", capture });
    });
  };

  const fetchChat = (): void => {
    void slot.run("fetch", async () => {
      const answer = await ask(endpoint("webChatFetch"));
      select(answer.conversation_id, "fetch");
      local.add({ kind: "note", text: fetchedNote(answer.visible_count, answer.platform), bad: false });
    });
  };

  const attach = (file: File): void => {
    void slot.run("attach", async () => {
      let id = selectedRef.current;
      if (!id) {
        id = (await ask(endpoint("conversationCreate"), { title: file.name })).id;
        // Selected at once, so a failed upload is retried into this conversation, not a new one.
        select(id, "attach");
      }
      const contentB64 = await fileToBase64(file);
      const answer = await ask(endpoint("conversationDocument", { id }), {
        filename: file.name,
        content_b64: contentB64,
      });
      select(id, "attach");
      local.add({ kind: "note", text: attachedNote(answer.filename, answer.kind, answer.characters), bad: false });
      if (answer.warning) local.add({ kind: "note", text: answer.warning, bad: true });
    });
  };

  const newConversation = (): void => {
    ask(endpoint("conversationCreate"), { title: "New conversation" }).then(
      (answer) => select(answer.id, "new"),
      ignore,
    );
  };

  const removeContextItem = (itemId: string): void => {
    const id = selectedRef.current;
    if (!id) return;
    tell(endpoint("conversationAttachmentRemove", { id, item: itemId })).then(
      () => reads.dropContextItem(itemId),
      ignore,
    );
  };

  const toggleSpeak = (): void => {
    if (speakOn) tell(endpoint("voiceStop")).catch(ignore);
    setSpeakOn(!speakOn);
  };

  const openCard = (card: ChatCard): void => {
    if (card.key === "vscode") {
      setScreen("vscode");
    } else if (card.conversation_id) {
      select(card.conversation_id, "card");
      setScreen("chat");
    }
  };
  const openConversation = (id: string): void => {
    select(id, "recent");
    setScreen("chat");
  };

  if (screen === "cards") {
    return (
      <div class="chat-view">
        <ChatDirectory onOpenCard={openCard} onOpenConversation={openConversation} />
      </div>
    );
  }
  if (screen === "vscode") {
    return (
      <div class="chat-view">
        <VsCodeChatView onBack={() => setScreen("cards")} />
      </div>
    );
  }

  const conversation = reads.conversations.find((c) => c.id === selected);
  const busy = slot.busy;
  return (
    <div class="chat-view">
      <div class="row cstrip">
        <button type="button" class="btn small" title="All chats" onClick={() => setScreen("cards")}>
          <Icon name="back" size={16} />
          Chats
        </button>
        {conversation?.persona === "web" && (
          <button type="button" class="btn small" title="Chrome profile" onClick={() => setChromeOpen(true)}>
            <img class="brandlogo" src="logos/chrome.png" alt="" />
          </button>
        )}
        <button
          type="button"
          class="btn small"
          title="Chat settings"
          aria-label="Chat settings"
          disabled={!selected}
          onClick={() => setSettingsOpen(true)}
        >
          <Icon name="settings" size={16} />
        </button>
        <select
          class="input grow"
          aria-label="Conversation"
          value={selected ?? ""}
          onChange={(event) => select(event.currentTarget.value, "dropdown")}
        >
          {!conversation && <option value={selected ?? ""} />}
          {reads.conversations.map((c) => (
            <option key={c.id} value={c.id}>
              {c.title}
            </option>
          ))}
        </select>
        <button type="button" class="btn small" onClick={newConversation}>
          New
        </button>
        {reads.context.length > 0 && (
          <button
            type="button"
            class={contextOpen ? "btn small btn-on" : "btn small"}
            aria-expanded={contextOpen}
            onClick={() => setContextOpen(!contextOpen)}
          >
            Context {reads.context.length}
          </button>
        )}
      </div>
      {contextOpen && reads.context.length > 0 && (
        <ContextList items={reads.context} onRemove={(item) => removeContextItem(item.id)} />
      )}
      <ChatBody
        messages={reads.messages}
        local={local.items}
        sending={busy === "send"}
        err={slot.err}
        extra={micProblem && <MicHelpCard code={micProblem} />}
      />
      <div class="row actions">
        <button type="button" class="btn small" disabled={!!busy} onClick={() => readScreen()}>
          {busy === "screen" ? "Looking…" : "Read screen"}
        </button>
        <button type="button" class="btn small" disabled={!!busy} onClick={() => readScreen("vs code")}>
          <img class="brandlogo" src="logos/vscode.png" alt="" /> Read VS Code
        </button>
        <button type="button" class="btn small" disabled={!!busy} onClick={fetchChat}>
          {busy === "fetch" ? "Reading…" : "Fetch chat"}
        </button>
        <input
          ref={picker}
          type="file"
          accept={ATTACH_ACCEPT}
          hidden
          onChange={(event) => {
            const input = event.currentTarget;
            const file = input.files?.[0];
            input.value = "";
            if (file) attach(file);
          }}
        />
        <span class="grow" />
        <button
          type="button"
          class={speakOn ? "btn small btn-on" : "btn small"}
          aria-label="Speak replies aloud"
          aria-pressed={speakOn}
          title={speakOn ? "Speaking replies — click to stop" : "Speak replies aloud"}
          onClick={toggleSpeak}
        >
          <Icon name="speaker" size={16} />
        </button>
      </div>
      <Composer
        text={composer.text}
        onText={composer.setText}
        onSend={send}
        blocked={busy === "send"}
        placeholder="Ask ZUL…"
        label="Message"
        sendLabel="Send"
        microphone={microphone}
        before={
          <button
            type="button"
            class="chat-clip-btn"
            aria-label="Attach a file"
            title="Attach a file"
            disabled={!!busy}
            onClick={() => picker.current?.click()}
          >
            {busy === "attach" ? <span class="muted tiny">…</span> : <Icon name="clip" />}
          </button>
        }
      />
      {settingsOpen && selected && (
        <ChatSettingsDialog
          id={selected}
          onClose={() => setSettingsOpen(false)}
          onSaved={() => {
            setSettingsOpen(false);
            refreshWork().catch(ignore);
          }}
        />
      )}
      {chromeOpen && <ChromeProfileSheet onClose={() => setChromeOpen(false)} />}
    </div>
  );
}
