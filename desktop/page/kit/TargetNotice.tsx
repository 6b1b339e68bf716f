import { dismissTargetNotice } from "../client/live-status";

/** Says that the acting computer went away and actions run on this PC again, until dismissed. */
export function TargetNotice({ text }: { text: string }) {
  return (
    <div class="warn strip" role="status">
      <span>{text}</span>
      <button type="button" class="link" onClick={dismissTargetNotice}>
        OK
      </button>
    </div>
  );
}
