import type { BusySlot } from "../../client/busy";
import type { Run } from "../../client/records";
import { isBusyRun } from "../../client/status-colour";
import { ActionButton } from "../../kit/ActionButton";
import { runChipClass, runCountsLine } from "./code-rules";

/** One Claude run: its status, counts, what it is doing, the files it changed and its outcome. */
export function RunCard({ run, slot, onStop }: { run: Run; slot: BusySlot; onStop: (runId: string) => void }) {
  const runId = run.run_id;
  const outcome = run.result ?? run.error;
  return (
    <div class="card col tight" data-run={runId ?? run.task_id}>
      <div class="row">
        <span class={runChipClass(run.status)}>{run.status}</span>
        <span class="muted mono">{run.mode}</span>
        <span class="grow" />
        {isBusyRun(run) && runId !== null && (
          <ActionButton
            slot={slot}
            name={`stop:${runId}`}
            running="Stopping…"
            class="btn danger small"
            onClick={() => onStop(runId)}
          >
            Stop
          </ActionButton>
        )}
      </div>
      <div class="muted">{runCountsLine(run)}</div>
      {run.status === "running" && run.current_activity !== null && (
        <div class="code-activity-ink">{run.current_activity}</div>
      )}
      {run.files_modified.map((file, at) => (
        <div key={at} class="muted mono ellipsis">
          {file}
        </div>
      ))}
      {outcome !== null && <pre class="out small">{outcome}</pre>}
    </div>
  );
}
