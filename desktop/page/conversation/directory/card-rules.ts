/** The chat directory's tables and text rules: card colours, foot and last lines, mode tag, search. */
import type { ChatCard, Conversation } from "../../client/records";

/** The default card colours, in the order the swatches show them (gradients live in the stylesheet). */
export const CARD_PALETTE = [
  "blue",
  "navy",
  "teal",
  "violet",
  "rose",
  "amber",
  "emerald",
  "indigo",
  "sky",
  "slate",
] as const;

/** The card kinds the page knows; any other kind looks like a user's own chat. */
export const CARD_KINDS = ["vscode", "agent", "freelance", "web", "custom"] as const;
export type CardKind = (typeof CARD_KINDS)[number];

export function cardKind(key: string | null | undefined): CardKind {
  return (CARD_KINDS as readonly string[]).includes(key ?? "") ? (key as CardKind) : "custom";
}

/** The card's classes: its kind's colour, overridden by a chosen one. */
export function cardClass(card: Pick<ChatCard, "key" | "color">): string {
  const kind = `dir-card k-${cardKind(card.key)}`;
  return card.color ? `${kind} pal-${card.color}` : kind;
}

/** The card's foot line. */
export function cardFootLabel(card: ChatCard): string {
  if (card.key === "vscode") {
    if (!card.available) return "Not open";
    return (card.project || "VS Code") + (card.busy ? " · working" : "");
  }
  let base: string;
  if (card.mode === "chat") base = "Chat";
  else if (card.skills == null) base = "Agent";
  else base = `Agent · ${card.skills.length} skill${card.skills.length === 1 ? "" : "s"}`;
  if (card.key === "web" && card.chrome) {
    const name = card.chrome.chosen?.name || card.chrome.open?.[0]?.name;
    if (name) return `${base} · Chrome: ${name}`;
  }
  return base;
}

/** The card's last line: its newest message, else why VS Code is missing, else "No messages yet". */
export function cardLastLine(card: ChatCard): string {
  const last = card.recent?.[card.recent.length - 1];
  if (last) return last.role === "user" ? `You: ${last.text}` : last.text;
  if (card.key === "vscode" && !card.available && card.reason) return card.reason;
  return "No messages yet";
}

/** The settings dialog's mode tag: a chat with a skill is an agent. */
export function modeTag(selectedSkills: number): "Agent" | "Chat" {
  return selectedSkills > 0 ? "Agent" : "Chat";
}

export const RECENT_SHOWN = 40;

/** The recent chats shown for a search: title or last message contains it, any letter case. */
export function searchConversations(list: readonly Conversation[], search: string): Conversation[] {
  const wanted = search.toLowerCase();
  const matches = wanted
    ? list.filter(
        (c) => c.title.toLowerCase().includes(wanted) || (c.last_message ?? "").toLowerCase().includes(wanted),
      )
    : list;
  return matches.slice(0, RECENT_SHOWN);
}

/** An icon picture larger than this is refused. */
export const ICON_MAX_BYTES = 3 * 1024 * 1024;
export const ICON_TOO_LARGE_TEXT = "That picture is too large for an icon (3 MB at most).";
