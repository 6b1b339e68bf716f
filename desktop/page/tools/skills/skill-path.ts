/** A skill entry as the skills list and the engine state give it. */
export interface SkillEntry {
  name: string;
  state: string;
  description?: string | null;
  created_by?: string | null;
  uses?: number;
  pinned?: boolean;
}

/** A skill's document: its description and procedure (`prose`, else `body`). */
export interface SkillDocument {
  name?: string;
  description?: string | null;
  prose?: string | null;
  body?: string | null;
}

export const UNUSABLE_NAME_TEXT = "A skill cannot be called “.” or “..”.";

/**
 * The path of a skill, its name as one percent-encoded segment. "." and ".." would be resolved
 * away by the browser (encoded or not) and reach another resource, so they are refused.
 */
export function skillPath(name: string, action?: "pin" | "unpin" | "archive"): string {
  if (name === "." || name === "..") throw new Error(UNUSABLE_NAME_TEXT);
  const path = `/api/skills/${encodeURIComponent(name)}`;
  return action ? `${path}/${action}` : path;
}
