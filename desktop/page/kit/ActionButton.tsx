import type { ComponentChildren } from "preact";
import type { BusySlot } from "../client/busy";

interface Props {
  slot: BusySlot;
  /** The action's name in the slot; unique in the view (a tool's id joins its verb where several tools show). */
  name: string;
  /** The caption while this action runs, such as "Saving…". */
  running: string;
  class?: string;
  /** Disabled for reasons of its own, on top of the slot being taken. */
  disabled?: boolean;
  title?: string;
  /**
   * Shown and focusable but not yet taking presses (a card the user may not have seen yet): unlike
   * `disabled`, the keyboard's place stays on the button.
   */
  held?: boolean;
  onClick: () => void;
  children: ComponentChildren;
}

/**
 * A button that acts through the view's busy slot: disabled while any action of the view runs,
 * and captioned with its "…" text while it is the one running.
 */
export function ActionButton({
  slot,
  name,
  running,
  class: className = "btn",
  disabled,
  title,
  held,
  onClick,
  children,
}: Props) {
  // Its own caption stays while another action that may run beside it takes the slot.
  const mine = slot.isRunning(name);
  return (
    <button
      type="button"
      class={className}
      title={title}
      disabled={!!slot.busy || disabled}
      aria-busy={mine}
      aria-disabled={held || undefined}
      onClick={held ? undefined : onClick}
    >
      {mine ? running : children}
    </button>
  );
}
