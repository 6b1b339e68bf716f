import { useLiveSelection } from "../client/live-status";
import type { RemoteSession } from "../client/records";
import { chipStatus } from "../client/status-colour";

/** The header's chip: the status colour and its label, or what is truer than them right now. */
export function StatusChip({ sessions }: { sessions: readonly RemoteSession[] }) {
  const { colour, label } = useLiveSelection((snapshot) => chipStatus(snapshot, sessions));
  return (
    <span class={`chip s-${colour}`} data-colour={colour} role="status">
      <span class={`dot b-${colour}`} />
      {label}
    </span>
  );
}
