/** The conversation records as the chat views read them from the control plane (members they use). */
import type { RoutedResult } from "./routed/RoutedResultCard";

export type { RoutedResult };

export interface Conversation {
  id: string;
  title: string;
  /** "web" marks the Web mode's chat; other standing kinds and "custom" appear too. */
  persona?: string | null;
  last_message?: string | null;
  updated_at?: number | null;
}

export interface ChatMessage {
  id: string;
  /** "user", "assistant", or another role. */
  role: string;
  /** Plain text, never markup. */
  content: string;
  metadata?: { tool_calls?: number | null } | null;
}

export interface ContextItem {
  id: string;
  /** A snake-case kind name such as "document" or "web_chat". */
  kind: string;
  title?: string | null;
  metadata?: { filename?: string | null; threat_scan?: { suspicious?: boolean | null } | null } | null;
}

/** A conversation as GET /api/conversations/{id} answers it; only its context items are read. */
export interface ConversationDetail {
  attachments?: ContextItem[] | null;
}

export interface ScreenCapture {
  /** Where the image lies on the control plane's machine; only the last component is used. */
  path: string;
  window?: { title?: string | null } | null;
  device?: string | null;
  freshness?: string | null;
  window_not_found?: boolean | null;
  description?: string | null;
}

export interface AttachAnswer {
  filename: string;
  kind: string;
  characters: number;
  warning?: string | null;
}

export interface FetchAnswer {
  conversation_id: string;
  visible_count: number;
  platform: string;
}

export interface VoiceAnswer {
  transcript?: { text?: string | null } | null;
  result?: RoutedResult | null;
}

/** One card of the chat directory. */
export interface ChatCard {
  /** "vscode", "agent", "freelance", "web" or "custom". */
  key: string;
  title: string;
  purpose?: string | null;
  color?: string | null;
  icon?: string | null;
  busy?: boolean | null;
  recent?: { role: string; text: string }[] | null;
  available?: boolean | null;
  reason?: string | null;
  project?: string | null;
  conversation_id?: string | null;
  mode?: string | null;
  /** null: every skill. */
  skills?: string[] | null;
  chrome?: { chosen?: { name: string } | null; open?: { name: string }[] | null } | null;
}

export interface SkillOffer {
  name: string;
  description?: string | null;
}

export interface ChatSettings {
  title?: string | null;
  purpose?: string | null;
  persona?: string | null;
  available_skills?: SkillOffer[] | null;
  skills?: string[] | null;
  color?: string | null;
  icon?: string | null;
  palette?: string[] | null;
}

export interface NewChatAnswer {
  id: string;
  title: string;
  purpose?: string | null;
}

export interface VsCodeSession {
  key: string;
  agent: string;
  title: string;
  project?: string | null;
  updated?: number | null;
}

export interface VsCodeMessage {
  id: string;
  role: string;
  text: string;
  steps?: number | null;
  tools?: string[] | null;
}

export interface VsCodeChatState {
  available: boolean;
  reason?: string | null;
  agent?: string | null;
  agent_name?: string | null;
  title?: string | null;
  project?: string | null;
  busy?: boolean | null;
  sessions?: VsCodeSession[] | null;
  messages: VsCodeMessage[];
}

export interface VsCodeSendAnswer {
  sent: boolean;
  queued?: boolean | null;
  reason?: string | null;
}
