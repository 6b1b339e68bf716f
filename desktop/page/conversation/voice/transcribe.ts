/** Uploading a recording: the control plane transcribes it, routes the text and answers both. */
import { ApiError, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { VoiceRoutedAnswer } from "../../client/records";
import { check, MISFIT } from "../../client/schema";

export const NOTHING_HEARD_TEXT = "Didn’t catch that — nothing was sent.";

/**
 * Sends `audio` as it was recorded (its own type, or "audio/webm" when it has none) and answers the
 * checked transcript and routed result. `conversationId` names the conversation the text goes to.
 */
export async function transcribe(audio: Blob, conversationId?: string | null): Promise<VoiceRoutedAnswer> {
  const query = new URLSearchParams({ route: "true" });
  if (conversationId) query.set("conversation_id", conversationId);
  const raw = await tell(endpoint("transcribe", {}, query), undefined, audio, audio.type || "audio/webm");
  const answer = check(VoiceRoutedAnswer, raw, endpoint("transcribe").path);
  if (answer === MISFIT)
    throw new ApiError(200, "The control plane answered the recording in a shape ZUL does not know.");
  return answer;
}

/** True when what came back holds no usable words. */
export function nothingHeard(answer: VoiceRoutedAnswer): boolean {
  return !answer.transcript?.text.trim();
}
