import { useState } from "preact/hooks";
import { useLiveStatus } from "../../client/live-status";
import type { Device } from "../../client/records";
import { TimeAgo } from "../../kit/TimeAgo";
import { Icon, type IconName } from "../../kit/icons";
import { PageTitle } from "../../kit/PageTitle";
import type { Overlay } from "../../kit/places";
import type { MoreProps } from "../../kit/view-props";
import { deviceCards, phoneSummary, taskCounts } from "./more-rules";
import "./more.css";

type PlaceId = Overlay | "profile" | "settings";

/** Said when Profile is picked: there is no profile view, so the row says where its things are. */
export const NO_PROFILE_TEXT =
  "There is no profile view yet — this machine and its devices are under ZUL SYSTEM above; memory and skills are in Mind.";

const PLACES: { id: PlaceId; label: string; sub: string; icon: IconName }[] = [
  { id: "files", label: "Files", sub: "Browse this PC's drives", icon: "files" },
  { id: "approvals", label: "Approvals", sub: "What ZUL asked before doing", icon: "shield" },
  { id: "reports", label: "Reports", sub: "What ZUL did today", icon: "chart" },
  { id: "activity", label: "Activity", sub: "Every action, in order", icon: "clipboard" },
  { id: "notifications", label: "Notifications", sub: "What wants you", icon: "bell" },
  { id: "profile", label: "Profile", sub: "This machine and what it holds", icon: "person" },
  { id: "settings", label: "Settings", sub: "Theme, pause, memory", icon: "settings" },
];

/** The last place: the system at a glance and the list of the other places. */
export function MorePage({ openOverlay, openSettings, closeOverlay, pendingApprovals }: MoreProps) {
  const live = useLiveStatus();
  const self = live.devices.find((d) => d.self);
  const phones = phoneSummary(live.devices);
  const counts = taskCounts(live.tasks);
  const openDevices = (): void => openOverlay("devices");
  const [profileAsked, setProfileAsked] = useState(false);
  const pick = (id: PlaceId): void => {
    if (id === "settings") openSettings();
    else if (id === "profile") {
      closeOverlay();
      setProfileAsked(true);
    } else openOverlay(id);
  };

  return (
    <>
      <PageTitle
        title="More"
        sub="ZUL system & settings"
        right={
          <button type="button" class="ibtn" aria-label="Settings" title="Settings" onClick={openSettings}>
            <Icon name="settings" />
          </button>
        }
      />
      <button type="button" class="more-sys-card" onClick={openDevices}>
        <img class="more-sys-art" src="art/system-card.webp" alt="" />
        <span class="more-sys-body">
          <span class="more-sys-title">
            ZUL SYSTEM <Icon name="chev" />
          </span>
          <span class="row more-sys-status">
            <span class={live.online ? "sdot sdot-on" : "sdot sdot-off"} />
            {live.online ? "Online" : "Offline"}
          </span>
          <span class="more-sys-rows">
            <SysRow icon="monitor" on={live.online}>
              {`${self?.name ?? "This PC"} ${live.online ? "running" : "offline"}`}
            </SysRow>
            <SysRow icon="phone" on={phones.on}>
              {phones.text}
            </SysRow>
            <SysRow icon="shield" on>
              Encrypted, pinned link
            </SysRow>
          </span>
        </span>
      </button>

      <div class="sechead">
        <h2>Devices</h2>
        <button type="button" class="link" onClick={openDevices}>
          Manage ›
        </button>
      </div>
      <div class="grid2 even">
        {deviceCards(live.devices).map((device) => (
          <DeviceCard key={device.id} device={device} onOpen={openDevices} />
        ))}
        {live.devices.length === 0 && <p class="muted">Nothing paired yet.</p>}
      </div>

      <div class="sechead">
        <h2>Today’s activity</h2>
        <button type="button" class="link" onClick={() => openOverlay("reports")}>
          View all ›
        </button>
      </div>
      <div class="grid4">
        <Figure icon="chart" tone="" value={counts.running} caption="Running" />
        <Figure icon="check" tone="green" value={counts.completed} caption="Completed" />
        <Figure icon="clock" tone="amber" value={pendingApprovals} caption="Waiting" />
        <Figure icon="bolt" tone="amber" value={live.runs.length} caption="Code runs" />
      </div>

      <div class="rowlist" data-places-list>
        {PLACES.map((place) => {
          const badge = place.id === "approvals" ? pendingApprovals : 0;
          return (
            <button key={place.id} type="button" class="card row rowbtn" onClick={() => pick(place.id)}>
              <span class="tile">
                <Icon name={place.icon} />
              </span>
              <span class="grow col tight">
                <b>{place.label}</b>
                <span class="muted ellipsis">{place.sub}</span>
              </span>
              {badge > 0 && <span class="chip s-red">{badge}</span>}
              <Icon name="chev" />
            </button>
          );
        })}
      </div>
      {profileAsked && (
        <p class="muted small" role="status">
          {NO_PROFILE_TEXT}
        </p>
      )}
    </>
  );
}

function SysRow({ icon, on, children }: { icon: IconName; on: boolean; children: string }) {
  return (
    <span class="row more-sys-row">
      <Icon name={icon} size={16} />
      <span class={on ? "sdot sdot-on" : "sdot sdot-off"} />
      <span class="ellipsis">{children}</span>
    </span>
  );
}

function DeviceCard({ device, onOpen }: { device: Device; onOpen: () => void }) {
  const phone = device.device_type === "phone";
  return (
    <button type="button" class="more-dev-card" onClick={onOpen}>
      <img src={phone ? "art/device-phone.webp" : "art/device-pc.webp"} alt="" />
      <span class="ellipsis more-dev-card-name">
        <b>{device.name}</b>
        {device.self && " · this PC"}
      </span>
      <span class={device.online ? "more-dev-s more-dev-s-ok" : "more-dev-s"}>
        <span class={device.online ? "sdot sdot-on" : "sdot sdot-off"} />
        {device.online ? (
          "Online"
        ) : (
          <>
            Seen <TimeAgo seconds={device.last_seen} />
          </>
        )}
      </span>
      <span class="muted mono tiny ellipsis">{device.zul_address || device.device_type}</span>
    </button>
  );
}

function Figure({ icon, tone, value, caption }: { icon: IconName; tone: string; value: number; caption: string }) {
  return (
    <div class="mini">
      <span class={tone ? `tile ${tone}` : "tile"}>
        <Icon name={icon} />
      </span>
      <span class="col tight">
        <b class="stat-n">{value}</b>
        <span class="muted">{caption}</span>
      </span>
    </div>
  );
}
