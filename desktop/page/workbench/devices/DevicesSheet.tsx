import type { JSX } from "preact";
import { setTarget, useLiveStatus } from "../../client/live-status";
import type { Device } from "../../client/records";
import { TimeAgo } from "../../kit/TimeAgo";
import { Icon } from "../../kit/icons";
import { Sheet } from "../../kit/Sheet";
import { TargetNotice } from "../../kit/TargetNotice";
import { PairingCard } from "../pairing/PairingCard";
import { ConnectionLog } from "./ConnectionLog";
import { actingDevice, canAct, isPhone } from "./device-rules";
import { HandoffRow } from "./HandoffRow";
import { revokeDevice } from "./revokeDevice";
import { SyncStatusCard } from "./SyncStatusCard";
import "./devices.css";

/** The devices of this machine: choose the acting computer, remove, hand over, pair, read the log. */
export function DevicesSheet({ onClose }: { onClose: () => void }) {
  const live = useLiveStatus();
  const acting = actingDevice(live.devices, live.target);
  return (
    <Sheet title={`Devices · ${live.devices.length} of 5`} onClose={onClose} closeLabel="Close devices">
      <div class="body">
        {live.targetNotice && <TargetNotice text={live.targetNotice} />}
        <div class="card col">
          <div role="menu" aria-label="Acting computer" class="col devrows" onKeyDown={moveAmongRows}>
            {live.devices.map((device) => (
              <DeviceRow key={device.id} device={device} acting={device === acting} />
            ))}
          </div>
          <p class="muted small">
            Actions run on the computer you pick. Five devices per machine, any mix of phones, PCs and laptops.
          </p>
        </div>
        <HandoffRow />
        <PairingCard />
        <ConnectionLog />
        <SyncStatusCard />
      </div>
    </Sheet>
  );
}

const ROW = ".switcher-item:not([disabled])";

/** Up and Down move between the rows that can be chosen, Home and End to the first and last. */
function moveAmongRows(event: JSX.TargetedKeyboardEvent<HTMLDivElement>): void {
  const from = event.target;
  if (!(from instanceof HTMLElement) || !from.matches(ROW)) return;
  const rows = [...event.currentTarget.querySelectorAll<HTMLElement>(ROW)];
  const at = rows.indexOf(from);
  const next = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: rows.length - 1 }[event.key];
  if (next === undefined) return;
  event.preventDefault();
  rows[(next + rows.length) % rows.length]?.focus();
}

function DeviceRow({ device, acting }: { device: Device; acting: boolean }) {
  const phone = isPhone(device);
  const choose = (): void => {
    if (canAct(device)) setTarget(device.self ? "" : device.name);
  };
  // The remove control sits beside the row, not inside it: a disabled row (a phone) must still
  // offer its removal, and a control inside a button could not be reached on its own. Each row and
  // its remove control (an item of the menu that acts at once) form a group of the menu.
  return (
    <div class="switcher-row" role="group">
      <button
        type="button"
        role="menuitemradio"
        aria-checked={acting}
        class={acting ? "switcher-item switcher-item-on" : "switcher-item"}
        disabled={!canAct(device)}
        title={phone ? "Phones are listed; work runs on computers" : `Run actions on ${device.name}`}
        onClick={choose}
      >
        <span class={device.online ? "dot b-green" : "dot b-idle"} />
        <span class="grow">
          <span class="dev-name ellipsis">
            <b>{device.name}</b>
            {device.self && " · this PC"}
            {device.admin && <span class="dev-admin-tag">Admin</span>}
          </span>
          <span class="muted mono tiny ellipsis">
            {`${device.zul_address || "—"} · ${device.device_type}`}
            {!device.online && (
              <>
                {" · last seen "}
                <TimeAgo seconds={device.last_seen} />
              </>
            )}
          </span>
        </span>
        {acting && <Icon name="check" />}
      </button>
      {!device.self && (
        <button
          type="button"
          role="menuitem"
          class="switcher-rm"
          aria-label={`Remove ${device.name}`}
          title={`Remove ${device.name}`}
          onClick={() => void revokeDevice(device)}
        >
          <Icon name="trash" size={15} />
        </button>
      )}
    </div>
  );
}
