import { useEffect, useState } from "preact/hooks";
import { ask } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useRead } from "../../client/read";
import { type LiveSnapshot, useLiveSelection } from "../../client/live-status";
import { TimeAgo } from "../../kit/TimeAgo";
import { ExecutorBadge } from "../../conversation/routed/ExecutorBadge";
import { Icon, type IconName } from "../../kit/icons";
import { usePanelShown } from "../../client/panel-shown";
import type { Overlay, Place, WorkspaceMode } from "../../kit/places";
import { executorTile, focusLine, focusStatus, focusTask, greeting, isActive, stateText } from "./home-rules";
import "./home.css";

export const HOUR_CHECK_MS = 30_000;
const RECENT_SHOWN = 6;

interface Props {
  openMode: (mode: WorkspaceMode) => void;
  openOverlay: (overlay: Overlay) => void;
  switchPlace: (place: Place) => void;
}

/** The local hour, re-read every 30 s while the panel is open, and when the page or the panel shows again. */
function useHour(shown: boolean): number {
  const [hour, setHour] = useState(() => new Date().getHours());
  useEffect(() => {
    if (!shown) return undefined;
    const read = (): void => setHour(new Date().getHours());
    read();
    const timer = setInterval(read, HOUR_CHECK_MS);
    document.addEventListener("visibilitychange", read);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", read);
    };
  }, [shown]);
  return hour;
}

/**
 * The greeting's name and whether Chrome runs; each asked once per visit (reopening the panel on
 * Home is one), failures leave them as they were.
 */
function useHomeFacts(): { user: string; chrome: boolean } {
  const health = useRead(() => ask(endpoint("health")), []);
  const browser = useRead(() => ask(endpoint("browserRunning")), []);
  return { user: health.value?.user ?? "", chrome: browser.value?.running === true };
}

const QUICK: readonly { caption: string; icon: IconName; go: { mode: WorkspaceMode } | { place: Place } }[] = [
  { caption: "Chat", icon: "chat", go: { mode: "Chat" } },
  { caption: "Voice", icon: "mic", go: { mode: "Voice" } },
  { caption: "New task", icon: "list", go: { place: "work" } },
  { caption: "Open code", icon: "code", go: { mode: "Code" } },
  { caption: "Web", icon: "globe", go: { mode: "Web" } },
  { caption: "Automate", icon: "bolt", go: { place: "work" } },
];

/** What Home shows of the live status; the log and its ticks are not among it. */
const homeFacts = ({ online, tasks, runs, devices, engine }: LiveSnapshot) => ({
  online,
  tasks,
  runs,
  devices,
  engine,
});

/** The first view of the open panel: greeting, counts, the task that matters now, shortcuts, recent tasks. */
export function HomeView({ openMode, openOverlay, switchPlace }: Props) {
  const live = useLiveSelection(homeFacts);
  const shown = usePanelShown();
  const hour = useHour(shown);
  const { user, chrome } = useHomeFacts();
  const { tasks, runs, devices, engine } = live;

  // While nothing answers, the last device list and browser answer are stale: say Offline.
  const pcOnline = live.online && devices.some((d) => d.device_type !== "phone" && d.online);
  const phoneOnline = live.online && devices.some((d) => d.device_type === "phone" && d.online);
  const activeSkills = (engine?.skills.skills ?? []).filter((s) => s.state === "active").length;
  const focus = focusTask(tasks);

  return (
    <>
      <div class="home-hero">
        <div class="home-hero-art" aria-hidden="true">
          <img class="home-hero-wave" src="art/wave-dark.webp" alt="" />
          <img class="home-hero-girl" src="art/hero-girl.webp" alt="" />
        </div>
        <div class="home-hero-in">
          <h1>{greeting(hour, user)}</h1>
          <p class="home-hero-sub">
            {live.online ? "Let’s make today productive." : "Not connected to the control plane."}
          </p>
          <div class="home-glass-row">
            <span class="home-glass">
              <span class={pcOnline ? "sdot sdot-on" : "sdot sdot-off"} />
              PC {pcOnline ? "Online" : "Offline"}
            </span>
            <span class="home-glass">
              <span class={phoneOnline ? "sdot sdot-on" : "sdot sdot-off"} />
              Phone {phoneOnline ? "Online" : "Offline"}
            </span>
            {chrome && live.online && (
              <span class="home-glass">
                <img class="brandlogo" src="logos/chrome.png" alt="" />
                Chrome Active
              </span>
            )}
          </div>
        </div>
      </div>

      <div class="home-stat-row">
        <Stat
          tile="green"
          icon="check"
          n={tasks.length}
          label="Tasks"
          sub={`(${tasks.filter(isActive).length} active)`}
          ok
          onClick={() => openOverlay("activity")}
        />
        <Stat
          tile=""
          icon="monitor"
          n={devices.length}
          label="Devices"
          sub={`(${devices.filter((d) => d.online).length} online)`}
          ok
          onClick={() => openOverlay("devices")}
        />
        <Stat
          tile=""
          icon="brain"
          n={activeSkills}
          label="Skills"
          sub={`(${engine?.tools.length ?? 0} tools)`}
          onClick={() => openMode("Mind")}
        />
      </div>

      <SectionHead title="Currently running" link="View all ›" onClick={() => openOverlay("activity")} />
      {focus ? (
        <div class="home-run-card row" data-focus={focus.task.id}>
          <span class={`tile round ${executorTile(focus.task.executor)}`}>
            <ExecutorBadge task={focus.task} />
          </span>
          <div class="grow col snug">
            <b class="ellipsis">{focus.task.title}</b>
            <span class="muted ellipsis">{focusLine(focus.task, runs)}</span>
            <FocusMeta focus={focus} />
          </div>
        </div>
      ) : (
        <div class="home-run-card row">
          <span class="tile round green">
            <Icon name="smile" />
          </span>
          <div class="grow col snug">
            <b>Nothing running</b>
            <span class="muted">Ask ZUL something and it shows up here.</span>
          </div>
        </div>
      )}

      <SectionHead title="Quick actions" link="More" onClick={() => switchPlace("more")} />
      <div class="home-grid3">
        {QUICK.map((q) => (
          <button
            key={q.caption}
            class="home-quick"
            onClick={() => ("mode" in q.go ? openMode(q.go.mode) : switchPlace(q.go.place))}
          >
            <span class="tile">
              <Icon name={q.icon} />
            </span>
            <span class="home-quick-title">{q.caption}</span>
          </button>
        ))}
      </div>

      <SectionHead title="Recent" link="Activity ›" onClick={() => openOverlay("activity")} />
      {tasks.length === 0 && <p class="muted">Nothing yet.</p>}
      {tasks.length > 0 && (
        <div class="rowlist">
          {tasks.slice(0, RECENT_SHOWN).map((t) => (
            <div key={t.id} class="card row" data-recent={t.id}>
              <span class="grow ellipsis">{t.title}</span>
              <span class="muted tiny">{stateText(t.state)}</span>
            </div>
          ))}
        </div>
      )}
    </>
  );
}

function FocusMeta({ focus }: { focus: NonNullable<ReturnType<typeof focusTask>> }) {
  const status = focusStatus(focus);
  return (
    <div class="home-run-meta row">
      <Icon name="clock" size={14} />
      <span class="muted grow">
        <TimeAgo seconds={focus.task.updated_at} />
      </span>
      {status.dot && <span class={`sdot sdot-${status.dot}`} />}
      <span class="muted">{status.text}</span>
    </div>
  );
}

interface StatProps {
  tile: "green" | "";
  icon: IconName;
  n: number;
  label: string;
  sub: string;
  ok?: boolean;
  onClick: () => void;
}

function Stat({ tile, icon, n, label, sub, ok, onClick }: StatProps) {
  return (
    <button class="home-stat" onClick={onClick}>
      <span class={tile ? `tile ${tile}` : "tile"}>
        <Icon name={icon} />
      </span>
      <span class="stat-n">{n}</span>
      <span class="home-stat-l">{label}</span>
      <span class={ok ? "home-stat-s home-stat-ok" : "home-stat-s"}>{sub}</span>
    </button>
  );
}

function SectionHead({ title, link, onClick }: { title: string; link: string; onClick: () => void }) {
  return (
    <div class="sechead">
      <h2>{title}</h2>
      <button class="link" onClick={onClick}>
        {link}
      </button>
    </div>
  );
}
