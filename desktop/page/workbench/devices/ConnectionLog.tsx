import { useEffect, useState } from "preact/hooks";
import { ask, errorText } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useRead } from "../../client/read";
import { type LogEntry } from "../../client/records";
import { eventLabel, shortId } from "./log-rules";

/** The table of pairing and connection events, read on opening and on "Refresh". */
export function ConnectionLog() {
  const read = useRead(() => ask(endpoint("connectionLog", {}, { limit: 80 })), []);
  // A failure stays shown while the sheet is open, also after a later success.
  const [error, setError] = useState("");
  useEffect(() => {
    if (read.failure) setError(errorText(read.failure));
  }, [read.failure]);
  const refresh = (): void => void read.refresh().catch((failure: unknown) => setError(errorText(failure)));
  const entries = read.value;

  return (
    <section class="col dev-conn-log">
      <div class="sechead">
        <h3>Connection log</h3>
        <button type="button" class="link" onClick={refresh}>
          Refresh
        </button>
      </div>
      <div class="card flush">
        <div class="dev-log-table" role="region" aria-label="Connection log table" tabIndex={0}>
          <table>
            <thead>
              <tr>
                {["When", "Event", "Device", "ZUL address", "Device id", "How", "From"].map((head) => (
                  <th key={head}>{head}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {entries?.map((entry, at) => (
                <LogRow key={at} entry={entry} />
              ))}
              {entries?.length === 0 && (
                <tr>
                  <td colSpan={7} class="muted dev-log-empty">
                    Nothing yet.
                  </td>
                </tr>
              )}
            </tbody>
          </table>
        </div>
        {error && <div class="err">{error}</div>}
      </div>
    </section>
  );
}

function LogRow({ entry }: { entry: LogEntry }) {
  const { label, dot } = eventLabel(entry.event);
  return (
    <tr>
      <td class="mono">{new Date(entry.at * 1000).toLocaleString()}</td>
      <td>
        <span class={`sdot sdot-${dot}`} /> {label}
      </td>
      <td>
        {entry.name}
        {!entry.still_paired && <span class="muted"> (removed)</span>}
      </td>
      <td class="mono">{entry.zul_address || "—"}</td>
      <td class="mono" title={entry.device_id}>
        {shortId(entry.device_id)}
      </td>
      <td>{entry.route || "—"}</td>
      <td class="mono">{entry.ip || "—"}</td>
    </tr>
  );
}
