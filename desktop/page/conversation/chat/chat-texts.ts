/** The chat screen's small text rules. */
import type { ChatMessage, ContextItem } from "../../client/records";

/** A context item's kind as its chip shows it: only the first underscore becomes a space. */
export function contextChipText(item: ContextItem): string {
  return item.kind.replace("_", " ");
}

export function contextName(item: ContextItem): string {
  return item.title || item.metadata?.filename || item.kind;
}

export function isFlagged(item: ContextItem): boolean {
  return item.metadata?.threat_scan?.suspicious === true;
}

/** The line under a reply that used tools; empty when it used none. */
export function toolCallLine(message: ChatMessage): string {
  const count = message.metadata?.tool_calls;
  if (typeof count !== "number" || !count) return "";
  return `${count} tool call${count === 1 ? "" : "s"}`;
}

const DIGITS = new Intl.NumberFormat(undefined);

export function attachedNote(filename: string, kind: string, characters: number): string {
  return `Attached ${filename} (${kind}, ${DIGITS.format(characters)} characters of text).`;
}

export function fetchedNote(visibleCount: number, platform: string): string {
  return `Imported ${visibleCount} visible messages from ${platform} as context.`;
}

/**
 * The reply to speak now, if any: only the newest stored message, only an assistant's, and only
 * once per view life. Marks the one it answers as spoken.
 */
export function replyToSpeak(
  messages: readonly ChatMessage[],
  speakOn: boolean,
  spoken: Set<string>,
): ChatMessage | null {
  const last = messages[messages.length - 1];
  if (!speakOn || !last || last.role !== "assistant" || spoken.has(last.id)) return null;
  spoken.add(last.id);
  return last;
}
