import { useState } from "preact/hooks";
import { ask, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { ignore } from "../../client/ignore";
import "./activity.css";

export const PERIODS = ["today", "yesterday", "24h", "week"] as const;
export type Period = (typeof PERIODS)[number];

/** A written report of a period from the control plane, which it can also read aloud. */
export function ReportsView() {
  const [period, setPeriod] = useState<Period>("today");
  const [report, setReport] = useState("");
  const slot = useBusySlot();

  const fetchReport = (): void => {
    void slot.run("report", async () => {
      // Writing a report can take the agent a while: the button shows it is still working.
      const answer = await ask(endpoint("reports", {}, { period }));
      setReport(answer.text);
    });
  };
  // Speaking is the control plane's business; the view shows nothing either way.
  const readAloud = (): void => void tell(endpoint("speak"), { text: report }).catch(ignore);

  return (
    <>
      <div class="row">
        <select
          class="input act-period"
          aria-label="Period"
          value={period}
          onChange={(e) => setPeriod(e.currentTarget.value as Period)}
        >
          {PERIODS.map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </select>
        <button class="btn primary" disabled={!!slot.busy} onClick={fetchReport}>
          {slot.busy ? "Writing…" : "Report"}
        </button>
        <span class="grow" />
        <button class="btn" disabled={!report || !!slot.busy} onClick={readAloud}>
          Read aloud
        </button>
      </div>
      {report ? <pre class="out">{report}</pre> : <p class="muted">Pick a period and press Report.</p>}
      {slot.err && <div class="err">{slot.err}</div>}
    </>
  );
}
