import { TimeAgo } from "../../kit/TimeAgo";
import type { VsCodeSession } from "../../client/records";
import { sessionTooltip } from "./vscode-texts";

interface Props {
  sessions: readonly VsCodeSession[];
  /** The chosen session's key; null follows the newest. */
  chosen: string | null;
  onPick: (key: string | null) => void;
}

/** The agent chats VS Code has open, when there is more than one to choose from. */
export function VsCodeSessionTabs({ sessions, chosen, onPick }: Props) {
  if (sessions.length < 2) return null;
  return (
    <div class="vs-sessions" role="tablist" aria-label="VS Code chats">
      <button
        type="button"
        role="tab"
        aria-selected={chosen === null}
        class={chosen === null ? "vs-sess vs-sess-on" : "vs-sess"}
        onClick={() => onPick(null)}
      >
        <b>Newest</b>
        <span>follows the latest</span>
      </button>
      {sessions.map((session) => (
        <button
          key={session.key}
          type="button"
          role="tab"
          aria-selected={chosen === session.key}
          class={chosen === session.key ? "vs-sess vs-sess-on" : "vs-sess"}
          title={sessionTooltip(session)}
          onClick={() => onPick(session.key)}
        >
          <b>
            <img
              src={session.agent === "codex" ? "logos/codex.svg" : "logos/claude.svg"}
              alt=""
              width={14}
              height={14}
            />
            {session.title}
          </b>
          <span>
            {session.project ? `${session.project} · ` : ""}
            <TimeAgo seconds={session.updated} />
          </span>
        </button>
      ))}
    </div>
  );
}
