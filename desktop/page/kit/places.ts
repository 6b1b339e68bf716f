/** The frame's vocabulary: places of the places bar, workspace modes and overlays. */

export type Place = "home" | "work" | "chat" | "more" | "workspace";
export const WORKSPACE_MODES = ["Chat", "Voice", "Code", "Web", "Work", "Mind"] as const;
export type WorkspaceMode = (typeof WORKSPACE_MODES)[number];
/** The page-wide event the refresh keys raise; views that keep lists of their own re-read them on it. */
export const REFRESH_EVENT = "zul:refresh";

export type Overlay = "files" | "activity" | "devices" | "approvals" | "reports" | "notifications";

/** The window width the shell is asked for: Web and Code want the wide panel. */
export function wantsWide(place: Place, mode: WorkspaceMode): boolean {
  return place === "workspace" && (mode === "Web" || mode === "Code");
}

/** The talk button hides where talking is already at hand: the chat place and the Chat and Voice modes. */
export function talkHidden(place: Place, mode: WorkspaceMode, overlay: Overlay | null): boolean {
  if (overlay) return false;
  return place === "chat" || (place === "workspace" && (mode === "Chat" || mode === "Voice"));
}
