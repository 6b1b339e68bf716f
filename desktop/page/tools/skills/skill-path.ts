import { apiPath } from "../../client/paths";

/** The path of a skill, its name as one encoded segment (see `apiPath`). */
export function skillPath(name: string, action?: "pin" | "unpin" | "archive"): string {
  const path = apiPath`/api/skills/${name}`;
  return action ? `${path}/${action}` : path;
}
