import type { Task } from "../../client/records";
import { Icon } from "../../kit/icons";
import { MarkImage } from "../../kit/MarkImage";

/** Who runs a task, as one small picture: Claude, ZUL's own engine, or anything else. */
export function ExecutorBadge({ task }: { task: Pick<Task, "executor" | "title"> }) {
  if (task.executor === "claude" || task.title.toLowerCase().startsWith("claude")) {
    return <img class="brandlogo" src="logos/claude.svg" alt="Claude" />;
  }
  if (task.executor === "engine" || task.executor === "hermes") return <MarkImage size={20} />;
  return <Icon name="globe" />;
}
