import { useState } from "preact/hooks";
import { ask, errorText } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useLiveStatus } from "../../client/live-status";
import { handoffCandidate } from "./device-rules";

/** "Continue on {computer}": moves the current project and conversation to another online computer. */
export function HandoffRow() {
  const live = useLiveStatus();
  const [message, setMessage] = useState("");
  const [running, setRunning] = useState(false);
  const candidate = handoffCandidate(live.devices, live.target);
  if (!candidate && !message) return null;

  const handOff = async (name: string): Promise<void> => {
    setMessage("");
    setRunning(true);
    try {
      const answer = await ask(endpoint("handoff"), { to: name });
      setMessage(`Continued on ${answer.device}${answer.workspace ? ` · ${answer.workspace}` : ""}`);
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      setRunning(false);
    }
  };

  return (
    <div class="row" data-handoff>
      {candidate && (
        <button
          type="button"
          class="btn small"
          disabled={running}
          title={`Move this project and conversation to ${candidate.name}`}
          onClick={() => void handOff(candidate.name)}
        >
          {`Continue on ${candidate.name}`}
        </button>
      )}
      {message && <span class="muted small ellipsis dev-handoff-msg">{message}</span>}
    </div>
  );
}
