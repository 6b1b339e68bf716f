import { tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { refreshWork, useLiveSelection } from "../../client/live-status";
import type { Approval } from "../../client/records";
import { TimeAgo } from "../../kit/TimeAgo";
import { ActionButton } from "../../kit/ActionButton";
import { Clamped } from "../../kit/Clamped";
import { Reveal } from "../../kit/Reveal";
import { moreText, OFFLINE_DECISION_TEXT, riskChip } from "./approval-rules";
import { useSeenGuard } from "./seen";
import "./approvals.css";
import { ignore } from "../../client/ignore";

/**
 * The first pending approval with its decision buttons. The card outlives the approval it shows,
 * so its busy slot and error line stay when the next approval takes its place. Every field comes
 * from the agent: hidden characters are shown and long fields are cut with "Show all", so what is
 * asked reads as it is and the decision buttons stay within reach.
 *
 * An approval is the user's safety gate: a card that has just taken the place of the one before
 * (or moved) takes no press until it has stood long enough to be read, so a double click never
 * approves the next request unseen. While the control plane is down the buttons rest, saying why.
 */
export function ApprovalCard({ approvals }: { approvals: readonly Approval[] }) {
  const slot = useBusySlot();
  const online = useLiveSelection((live) => live.online);
  const first = approvals[0];
  const guard = useSeenGuard(first?.id ?? "");
  if (!first) return null;
  const more = moreText(approvals.length);
  const params = first.detail?.params?.text;

  const decide = (approve: boolean): void =>
    guard.press(() => {
      void slot.run(approve ? "approve" : "reject", async () => {
        await tell(endpoint("approvalDecide", { id: first.id }), { approve, decided_by: "desktop-user" });
        // The decision stands even if the re-read fails; the stream brings the lists back soon.
        await refreshWork().catch(ignore);
      });
    });

  return (
    <div
      class={guard.seen ? "approval" : "approval appr-unseen"}
      data-approval={first.id}
      ref={guard.ref}
      onKeyDown={guard.onKeyDown}
    >
      <div class="row">
        <b class="grow appr-clamp2">
          <Reveal text={first.tool} /> wants to <Reveal text={first.action} />
        </b>
        <span class={`chip ${riskChip(first.risk)}`}>
          <Reveal text={first.risk} />
        </span>
        {more && <span class="muted">{more}</span>}
      </div>
      <div class="appr-kv">
        <span class="lbl">Target</span>
        <Clamped class="mono appr-break-all" text={first.target} />
      </div>
      {first.workspace && (
        <div class="appr-kv">
          <span class="lbl">Workspace</span>
          <span class="ellipsis">
            <Reveal text={first.workspace} />
          </span>
        </div>
      )}
      <div class="appr-kv">
        <span class="lbl">Reason</span>
        <Clamped text={first.reason} />
      </div>
      {params && (
        <pre class="out small">
          <Reveal text={params} />
        </pre>
      )}
      <div class="appr-kv">
        <span class="lbl">From</span>
        <span class="ellipsis">
          <Reveal text={first.detail?.origin || "desktop"} /> · <TimeAgo seconds={first.created_at} />
        </span>
      </div>
      {slot.err && <div class="err appr-clamp-err">{slot.err}</div>}
      {!online && <div class="muted">{OFFLINE_DECISION_TEXT}</div>}
      <div class="row">
        <span class="grow" />
        <ActionButton
          slot={slot}
          name="reject"
          running="Rejecting…"
          held={!guard.seen}
          disabled={!online}
          title={online ? undefined : OFFLINE_DECISION_TEXT}
          onClick={() => decide(false)}
        >
          Reject
        </ActionButton>
        <ActionButton
          slot={slot}
          name="approve"
          running="Approving…"
          class="btn primary"
          held={!guard.seen}
          disabled={!online}
          title={online ? undefined : OFFLINE_DECISION_TEXT}
          onClick={() => decide(true)}
        >
          Approve
        </ActionButton>
      </div>
    </div>
  );
}

/** The frame's strip under the warnings, shown while approvals wait. */
export function ApprovalsStrip({ approvals }: { approvals: readonly Approval[] }) {
  return (
    <div style={{ margin: "0 12px 8px" }}>
      <ApprovalCard approvals={approvals} />
    </div>
  );
}

/** The `approvals` overlay: the same card, or a quiet line when nothing waits. */
export function ApprovalsOverlay({ approvals }: { approvals: readonly Approval[] }) {
  return (
    <div class="body">
      {approvals.length ? <ApprovalCard approvals={approvals} /> : <p class="muted">Nothing waiting.</p>}
    </div>
  );
}
