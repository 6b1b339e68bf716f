import { ask } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useRead } from "../../client/read";
import { syncLine } from "./log-rules";

/** What Syncthing reports about the machines and folders; absent when it is not set up or unreachable. */
export function SyncStatusCard() {
  // A failure leaves the card hidden, as an answer saying Syncthing is not there would.
  const answer = useRead(() => ask(endpoint("sync")), []).value;
  if (!answer?.available) return null;
  return (
    <section class="col">
      <p class="lbl">Syncthing</p>
      <div class="card">
        <div class="row wrap">
          {answer.devices.map((device) => (
            <span
              key={device.name}
              class={device.connected ? "chip s-green" : "chip s-idle"}
              title={device.zul_device ? `also an ZUL device: ${device.zul_device}` : "not paired with ZUL"}
            >
              <span class={device.connected ? "dot b-green" : "dot b-idle"} />
              {device.name}
            </span>
          ))}
        </div>
        <p class="muted small dev-sync-line">{syncLine(answer)}</p>
      </div>
      <p class="muted small">
        A project mid-sync can read as changed on both machines. ZUL reads Syncthing’s status but never writes to it.
      </p>
    </section>
  );
}
