import type { Call } from "../../client/contract";
import { endpoint } from "../../client/contract";

/** A skill, its name as one encoded segment: read or saved as it is, or pinned, unpinned, archived. */
export function skillPath(name: string, action?: "pin" | "unpin" | "archive"): Call<unknown> {
  return action ? endpoint("skillVerb", { name, verb: action }) : endpoint("skill", { name });
}
