/**
 * The chat's microphone button talks to a recorder through this one interface: the recorder is
 * given what to do with a finished clip and with a failure, and offers its recording flag and a
 * toggle. The voice recorder plugs in by replacing `useMicrophone`.
 */
import { useCallback } from "preact/hooks";

export interface Microphone {
  recording: boolean;
  /** Starts a recording, or stops the one in progress and hands its clip over. */
  toggle(): void;
}

/** `problem` is a code beginning with "MIC_" (the microphone is refused or missing) or a text. */
export type MicrophoneHook = (onClip: (clip: Blob) => void, onProblem: (problem: string) => void) => Microphone;

export const NO_RECORDER_TEXT = "Speaking to the chat is not available in this build yet; type instead.";

/** Until the voice recorder is part of the page, a press says so instead of recording. */
export const useMicrophone: MicrophoneHook = (_onClip, onProblem) => {
  const toggle = useCallback(() => onProblem(NO_RECORDER_TEXT), [onProblem]);
  return { recording: false, toggle };
};

/** What the chat shows for a refused or missing microphone until the voice help card plugs in. */
export function micProblemText(code: string): string {
  return code === "MIC_DENIED" ? "The microphone is blocked for ZUL." : "No microphone was found.";
}
