import type { ContextItem } from "../../client/records";
import { contextChipText, contextName, isFlagged } from "./chat-texts";

export const FLAGGED_TOOLTIP = "This content tried to give ZUL instructions. It was stored as data.";

/** The selected conversation's context items, each removable. */
export function ContextList({
  items,
  onRemove,
}: {
  items: readonly ContextItem[];
  onRemove: (item: ContextItem) => void;
}) {
  return (
    <div class="chat-ctx-list" role="list" aria-label="Context">
      {items.map((item) => (
        <div class="row ctxrow" role="listitem" key={item.id}>
          <span class="chip s-idle">{contextChipText(item)}</span>
          <span class="grow ellipsis">{contextName(item)}</span>
          {isFlagged(item) && (
            <span class="chip s-red" title={FLAGGED_TOOLTIP}>
              flagged
            </span>
          )}
          <button type="button" class="link" onClick={() => onRemove(item)}>
            remove
          </button>
        </div>
      ))}
    </div>
  );
}
