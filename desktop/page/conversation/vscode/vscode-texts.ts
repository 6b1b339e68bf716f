/** The VS Code chat's small text rules. */
import type { VsCodeChatState, VsCodeSendAnswer, VsCodeSession } from "../../client/records";

export function agentName(state: VsCodeChatState | null): string {
  return state?.agent_name || "Claude";
}

export function stepsLabel(steps: number): string {
  return `${steps} step${steps === 1 ? "" : "s"}`;
}

/** The strip's small line under the title, only while a chat is available. */
export function statusLine(state: VsCodeChatState): string {
  return `${agentName(state)} · ${state.project ?? ""} · ${state.busy ? "working…" : "live"}`;
}

export interface SendResult {
  text: string;
  bad: boolean;
}

/** What a send answer means for the user, and whether the composer keeps its text. */
export function sendResult(answer: VsCodeSendAnswer, name: string): SendResult {
  if (!answer.sent) return { text: answer.reason || "Not confirmed.", bad: true };
  return {
    text: answer.queued
      ? `Sent — ${name} is busy, so it's queued and read after the current step.`
      : "Sent to VS Code.",
    bad: false,
  };
}

/** Changes whenever a message arrives or the last one grows, so the view follows the end. */
export function scrollMark(state: VsCodeChatState | null): number {
  const messages = state?.messages ?? [];
  return messages.length + (messages[messages.length - 1]?.text.length ?? 0);
}

export function sessionTooltip(session: VsCodeSession): string {
  return `${session.agent === "codex" ? "Codex" : "Claude Code"} · ${session.title}`;
}
