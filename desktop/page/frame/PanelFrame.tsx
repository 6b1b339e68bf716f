import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { ask, tell } from "../client/api";
import { endpoint } from "../client/contract";
import {
  type LiveSnapshot,
  refreshDevices,
  refreshWork,
  startEventStream,
  useLiveSelection,
} from "../client/live-status";
import { useRead } from "../client/read";
import { type Approval, type RemoteSession } from "../client/records";
import { invoke, listen, type ResizeDirection, startResizeDrag } from "../client/shell";
import { chipStatus, statusColour } from "../client/status-colour";
import { Icon, type IconName, MicOutline } from "../kit/icons";
import { MarkImage } from "../kit/MarkImage";
import { PageTitle } from "../kit/PageTitle";
import { BareSheet } from "../kit/Sheet";
import { TargetNotice } from "../kit/TargetNotice";
import { PanelShown } from "../client/panel-shown";
import { type Fallback, ProblemCard, ViewBoundary } from "../kit/ViewBoundary";
import {
  type Overlay,
  type Place,
  REFRESH_EVENT,
  talkHidden,
  wantsWide,
  WORKSPACE_MODES,
  type WorkspaceMode,
} from "../kit/places";
import {
  ActivityView,
  ApprovalsOverlayView,
  ApprovalsStrip,
  ChatView,
  CodeModeView,
  DevicesButton,
  DevicesSheet,
  FilesBrowser,
  HomeView,
  MindView,
  MorePage,
  PhoneAppCard,
  RemoteSessions,
  ReportsView,
  SettingsSheet,
  VoiceOverlay,
  WebModeView,
  WorkView,
} from "./views";

export const SESSIONS_POLL_MS = 2000;
export const NOT_CONNECTED_TEXT = "Not connected to the ZUL control plane";

const ignore = (): void => undefined;
const NO_SESSIONS: readonly never[] = [];

// Outside the panel, over the window's margin round its visible edge and a few pixels into it:
// a press just beside the edge resizes. The thicknesses follow the margins (styles.css).
const GRIPS: { direction: ResizeDirection; cursor: string; area: Record<string, string> }[] = [
  {
    direction: "North",
    cursor: "n-resize",
    area: { top: "0", left: "var(--grip-corner)", right: "var(--grip-corner)", height: "var(--grip)" },
  },
  {
    direction: "South",
    cursor: "s-resize",
    area: { bottom: "0", left: "var(--grip-corner)", right: "var(--grip-corner)", height: "var(--grip)" },
  },
  {
    direction: "West",
    cursor: "w-resize",
    area: { left: "0", top: "var(--grip-corner)", bottom: "var(--grip-corner)", width: "var(--grip-west)" },
  },
  {
    direction: "East",
    cursor: "e-resize",
    area: { right: "0", top: "var(--grip-corner)", bottom: "var(--grip-corner)", width: "var(--grip)" },
  },
  {
    direction: "NorthWest",
    cursor: "nw-resize",
    area: { top: "0", left: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
  {
    direction: "NorthEast",
    cursor: "ne-resize",
    area: { top: "0", right: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
  {
    direction: "SouthWest",
    cursor: "sw-resize",
    area: { bottom: "0", left: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
  {
    direction: "SouthEast",
    cursor: "se-resize",
    area: { bottom: "0", right: "0", width: "var(--grip-corner)", height: "var(--grip-corner)" },
  },
];

function ResizeGrips({ onDrag }: { onDrag: (direction: ResizeDirection) => void }) {
  return (
    <>
      {GRIPS.map(({ direction, cursor, area }) => (
        <div
          key={direction}
          class="grip"
          data-grip={direction}
          style={{ ...area, cursor }}
          onMouseDown={(event) => {
            if (event.button !== 0) return;
            event.preventDefault();
            onDrag(direction);
          }}
        />
      ))}
    </>
  );
}

const PLACES: { place: Place; icon: IconName; label: string }[] = [
  { place: "home", icon: "home", label: "Home" },
  { place: "work", icon: "list", label: "Work" },
  { place: "chat", icon: "chat", label: "Chat" },
  { place: "more", icon: "more", label: "More" },
];

interface HandleProps {
  sharing: boolean;
  onOpen: () => void;
}

const OPEN_LABEL = "Open ZUL (Ctrl+Alt+Space)";

function Handle({ sharing, onOpen }: HandleProps) {
  const live = useLiveSelection(handleFacts);
  const colour = live.colour;
  const shown = sharing ? "red" : colour;
  const pulse = sharing || colour === "red";
  const glow = shown === "idle" ? "none" : `0 0 18px var(--${shown})`;
  const label = sharing ? "This screen is being shared — open ZUL" : OPEN_LABEL;
  const tooltip = sharing ? "Your screen is being shared" : null;
  // A shell that draws the handle itself answers true: this page then leaves it to the shell
  // rather than animate a handle that the shell covers.
  const [drawnByShell, setDrawnByShell] = useState(false);
  useEffect(() => {
    invoke<unknown>("set_handle", {
      colour: cssColour(`--${shown}`),
      pulse,
      animate: !(typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches),
      glow: shown !== "idle",
      label,
      tooltip,
    }).then((answer) => setDrawnByShell(answer === true), ignore);
  }, [shown, pulse, label, tooltip]);
  return (
    <div class={drawnByShell ? "handle-wrap by-shell" : "handle-wrap"} data-online={live.online} onClick={onOpen}>
      <button
        type="button"
        class={`handle b-${shown}${pulse ? " pulse" : ""}`}
        style={{ boxShadow: glow, border: 0, padding: 0 }}
        aria-label={label}
        title={tooltip ?? undefined}
        data-colour={shown}
      />
    </div>
  );
}

const handleFacts = (snapshot: LiveSnapshot) => ({ colour: statusColour(snapshot), online: snapshot.online });

/** What the frame itself shows of the live status: its strips. The views read the rest. */
const frameFacts = ({ online, error, targetNotice, engine, approvals }: LiveSnapshot) => ({
  online,
  error,
  targetNotice,
  engine,
  approvals,
});

/** A colour variable of the stylesheet as "#rrggbb", the form the shell reads. */
function cssColour(variable: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(variable).trim();
  return /^#[0-9a-f]{6}$/i.test(value) ? value : "#b9c3d4";
}

/**
 * The status colour on the panel's left edge. It stands in the west grip's margin, drawn above
 * it, so it takes the grip's press itself.
 */
function EdgeStrip({ onDrag }: { onDrag: (direction: ResizeDirection) => void }) {
  return (
    <div
      class={`edge b-${useLiveSelection(statusColour)}`}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        onDrag("West");
      }}
    />
  );
}

/** The header's chip: the status colour and its label, or what is truer than them right now. */
function StatusChip({ sessions }: { sessions: readonly RemoteSession[] }) {
  const { colour, label } = useLiveSelection((snapshot) => chipStatus(snapshot, sessions));
  return (
    <span class={`chip s-${colour}`} data-colour={colour} role="status">
      <span class={`dot b-${colour}`} />
      {label}
    </span>
  );
}

/** Where a colour cannot be drawn, the panel goes on without it. */
const nothing: Fallback = () => null;

/** A handle that cannot draw its colour still opens the panel, where the problem shows. */
function plainHandle(onOpen: () => void): Fallback {
  return (problem) => (
    <div class="handle-wrap" onClick={onOpen}>
      <button
        type="button"
        class="handle b-idle"
        style={{ border: 0, padding: 0 }}
        aria-label={OPEN_LABEL}
        title={problem}
      />
    </div>
  );
}

/**
 * The page's root: the frame inside a last boundary. Should the frame itself fail, the window
 * opens on a panel that shows the problem and draws the frame afresh on "Reload view".
 */
export function PanelRoot() {
  return (
    <ViewBoundary fallback={(problem, reload) => <BrokenPanel problem={problem} reload={reload} />}>
      <PanelFrame />
    </ViewBoundary>
  );
}

function BrokenPanel({ problem, reload }: { problem: string; reload: () => void }) {
  useEffect(() => {
    invoke("set_mode", { mode: "expanded", keepSize: false }).catch(ignore);
  }, []);
  return (
    <div class="panel">
      <div class="body">
        <ProblemCard problem={problem} reload={reload} />
      </div>
    </div>
  );
}

/** The root view: the handle or the open panel with everything around the views. */
export function PanelFrame() {
  const live = useLiveSelection(frameFacts);
  const [open, setOpenState] = useState(false);
  // The panel is drawn from its first opening on and only hidden while collapsed, so every view
  // keeps what the user was doing and the panel reopens where it was.
  const [panelMade, setPanelMade] = useState(false);
  const [place, setPlace] = useState<Place>("home");
  const [mode, setMode] = useState<WorkspaceMode>("Chat");
  const [overlay, setOverlay] = useState<Overlay | null>(null);
  const [talkOpen, setTalkOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [devicesOpen, setDevicesOpen] = useState(false);
  const [phoneOpen, setPhoneOpen] = useState(false);
  const [captureStatus, setCaptureStatus] = useState("…");
  const sessionsRead = useRead(() => ask(endpoint("remoteSessions")), [], {
    everyMs: SESSIONS_POLL_MS,
  });
  const sessions = sessionsRead.value ?? NO_SESSIONS;
  const pollSessions = sessionsRead.refresh;

  // Read by shell events, keys and the poll, which outlive any one draw.
  const openRef = useRef(false);
  const userResized = useRef(false);
  const wasPending = useRef(false);
  const wideRef = useRef(false);
  wideRef.current = wantsWide(place, mode);

  // Where the keyboard was in the panel when it collapsed: hiding the panel drops the focus.
  const panelBox = useRef<HTMLDivElement>(null);
  const focusAtCollapse = useRef<Element | null>(null);

  /**
   * The one path by which the page opens or collapses the panel. An opening the user did not ask
   * for (`takeFocus` false) shows the panel without taking the keyboard from the window in use.
   */
  const setOpen = useCallback((next: boolean, wide = false, takeFocus = true): void => {
    if (!next && openRef.current) {
      const active = document.activeElement;
      // The control that collapsed the panel is no place to come back to.
      const kept = active && active !== panelBox.current && !active.closest("[data-collapses]");
      focusAtCollapse.current = kept && panelBox.current?.contains(active) ? active : null;
    }
    openRef.current = next;
    setOpenState(next);
    if (next) setPanelMade(true);
    if (!next) userResized.current = false;
    const shellMode = next ? (wide ? "wide" : "expanded") : "collapsed";
    const args = { mode: shellMode, keepSize: next && userResized.current };
    invoke("set_mode", takeFocus ? args : { ...args, focus: false }).catch(ignore);
  }, []);

  // A remote request that newly waits opens the panel, once, when its answer is shown; the user
  // may be typing elsewhere, so the keyboard stays where it is.
  useEffect(() => {
    if (!sessionsRead.value) return;
    const pending = sessionsRead.value.some((session) => session.state === "pending");
    if (pending && !wasPending.current && !openRef.current) setOpen(true, wideRef.current, false);
    wasPending.current = pending;
  }, [sessionsRead.value, setOpen]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      const refreshKey = event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r");
      if (refreshKey) {
        event.preventDefault();
        refreshWork().catch(ignore);
        window.dispatchEvent(new Event(REFRESH_EVENT));
      } else if (event.key === "Escape" && openRef.current) {
        setOpen(false);
      }
    };
    window.addEventListener("keydown", onKey);
    startEventStream();
    invoke<unknown>("set_capture_exclusion", {}).then(
      (answer) => setCaptureStatus(typeof answer === "string" ? answer : String(answer)),
      () => setCaptureStatus("Unknown"),
    );
    const unlisten = listen("zul://toggle", () => setOpen(!openRef.current));
    setOpen(false);
    return () => {
      window.removeEventListener("keydown", onKey);
      unlisten();
    };
  }, [setOpen]);

  // A mode change re-sends the width: Web and Code open wide, the others narrow.
  const firstMode = useRef(true);
  useEffect(() => {
    if (firstMode.current) {
      firstMode.current = false;
      return;
    }
    setOpen(openRef.current, openRef.current && wideRef.current);
  }, [mode, setOpen]);

  const openMode = useCallback((next: WorkspaceMode): void => {
    setOverlay(null);
    setPlace("workspace");
    setMode(next);
  }, []);
  const switchPlace = useCallback((next: Place): void => {
    setOverlay(null);
    setPlace(next);
  }, []);
  const closeOverlay = useCallback(() => setOverlay(null), []);
  const openSettings = useCallback(() => setSettingsOpen(true), []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const closeDevices = useCallback(() => setDevicesOpen(false), []);
  const closePhone = useCallback(() => setPhoneOpen(false), []);
  const closeTalk = useCallback(() => setTalkOpen(false), []);
  const voiceModeClose = useCallback(() => setMode("Chat"), []);

  // Opening puts the keyboard inside the panel: back where it was at the collapse (a half-typed
  // message goes on), else on the topmost sheet when one is open, else on the panel itself, so one
  // Tab reaches its first control.
  useLayoutEffect(() => {
    const box = panelBox.current;
    if (!open || !box) return;
    const sheets = box.querySelectorAll<HTMLElement>(".sheet");
    const area = sheets[sheets.length - 1] ?? box;
    const before = focusAtCollapse.current;
    focusAtCollapse.current = null;
    const active = document.activeElement;
    if (active !== box && area.contains(active)) return;
    const target = before instanceof HTMLElement && before.isConnected && area.contains(before) ? before : area;
    target.focus({ preventScroll: true });
  }, [open, panelMade]);

  const sharing = sessions.some((session) => session.state === "active");
  const openFromHandle = (): void => setOpen(true, wideRef.current);
  const handle = !open && (
    <ViewBoundary fallback={plainHandle(openFromHandle)}>
      <Handle sharing={sharing} onOpen={openFromHandle} />
    </ViewBoundary>
  );
  if (!panelMade) return handle;

  const engine = live.engine;
  const resume = (): void => {
    tell(endpoint("engineResume")).then(() => refreshDevices().catch(ignore), ignore);
  };

  const resizeBy = (direction: ResizeDirection): void => {
    userResized.current = true;
    startResizeDrag(direction);
  };

  return (
    <>
      {handle}
      {open && !(settingsOpen || devicesOpen || phoneOpen || overlay === "devices") && (
        // Outside the panel, which clips its content: the strip stands 1 px beyond its left edge.
        // A sheet covers the whole panel, the strip's place included, so it goes while one is open.
        <ViewBoundary fallback={nothing}>
          <EdgeStrip onDrag={resizeBy} />
        </ViewBoundary>
      )}
      {open && <ResizeGrips onDrag={resizeBy} />}
      <PanelShown.Provider value={open}>
        <div class="panel" hidden={!open} data-online={live.online} ref={panelBox} tabIndex={-1}>
          <header class="head">
            <span class="brand">ZUL</span>
            <ViewBoundary fallback={nothing}>
              <StatusChip sessions={sessions} />
            </ViewBoundary>
            <span class="grow" />
            <DevicesButton onOpen={() => setDevicesOpen(true)} />
            <button
              type="button"
              class="ibtn"
              aria-label="Get ZUL on your phone"
              title="Get ZUL on your phone"
              onClick={() => setPhoneOpen(true)}
            >
              <Icon name="phone" />
            </button>
            <button
              type="button"
              class="ibtn"
              aria-label="Settings"
              title="Theme, pause and mind"
              onClick={() => setSettingsOpen(true)}
            >
              <Icon name="settings" />
            </button>
            <button type="button" class="ibtn" aria-label="Collapse" data-collapses onClick={() => setOpen(false)}>
              ›
            </button>
          </header>

          {place === "workspace" && (
            <nav class="tabs modebar" aria-label="Workspace modes">
              {WORKSPACE_MODES.map((each) => (
                <button
                  key={each}
                  type="button"
                  class={each === mode ? "tab on" : "tab"}
                  aria-pressed={each === mode}
                  onClick={() => setMode(each)}
                >
                  {each}
                </button>
              ))}
            </nav>
          )}

          <main class="content">
            <div class="strips">
              {!live.online && <div class="err strip">{live.error || NOT_CONNECTED_TEXT}</div>}
              {live.targetNotice && <TargetNotice text={live.targetNotice} />}
              {engine && engine.model_reachable === false && (
                <div class="err strip">
                  {`The local model isn’t answering${engine.model ? ` (${engine.model})` : ""} — start Ollama, or nothing can run.`}
                </div>
              )}
              {engine?.paused && (
                <div class="warn strip">
                  <span>{`ZUL is paused${engine.reason ? `: ${engine.reason}` : ""}. New work will not start.`}</span>
                  <button type="button" class="link" onClick={resume}>
                    Resume
                  </button>
                </div>
              )}
              {live.approvals.length > 0 && <ApprovalsStrip approvals={live.approvals} />}
              <RemoteSessions sessions={sessions} poll={() => void pollSessions().catch(ignore)} />
            </div>

            {overlay === null ? (
              // Keyed by what it shows, so every place and mode opens at its top.
              <div
                key={place === "workspace" ? `workspace:${mode}` : place}
                class="body"
                data-place={place}
                data-mode={place === "workspace" ? mode : undefined}
              >
                {place === "home" && (
                  <HomeView openMode={openMode} openOverlay={setOverlay} switchPlace={switchPlace} />
                )}
                {place === "work" && <WorkView openMode={openMode} />}
                {place === "chat" && <ChatView />}
                {place === "more" && (
                  <MorePage
                    openOverlay={setOverlay}
                    openSettings={openSettings}
                    closeOverlay={closeOverlay}
                    pendingApprovals={live.approvals.length}
                  />
                )}
                {place === "workspace" && (
                  <WorkspaceContent mode={mode} openMode={openMode} onVoiceClose={voiceModeClose} />
                )}
              </div>
            ) : (
              <OverlayContent overlay={overlay} approvals={live.approvals} onClose={closeOverlay} />
            )}
          </main>

          {!talkHidden(place, mode, overlay) && (
            <button
              type="button"
              class="fab"
              aria-label="Talk to ZUL"
              title="Talk to ZUL"
              onClick={() => setTalkOpen(true)}
            >
              <MicOutline size={21} />
            </button>
          )}

          {phoneOpen && (
            <BareSheet label="Get ZUL on your phone" onClose={closePhone}>
              <div class="body">
                <PhoneAppCard startOpen onClose={closePhone} />
              </div>
            </BareSheet>
          )}

          <nav class="places" aria-label="Places">
            {PLACES.slice(0, 2).map((each) => (
              <PlaceButton key={each.place} {...each} on={place === each.place && !overlay} onPick={switchPlace} />
            ))}
            <button
              type="button"
              class="tab mark-tab"
              aria-label="Open the ZUL workspace"
              onClick={() => switchPlace("workspace")}
            >
              <span class="markbtn">
                <MarkImage size={32} />
              </span>
            </button>
            {PLACES.slice(2).map((each) => (
              <PlaceButton key={each.place} {...each} on={place === each.place && !overlay} onPick={switchPlace} />
            ))}
          </nav>

          {talkOpen && <VoiceOverlay inFrame={false} onClose={closeTalk} />}
          {settingsOpen && (
            <SettingsSheet captureStatus={captureStatus} setCaptureStatus={setCaptureStatus} onClose={closeSettings} />
          )}
          {devicesOpen && <DevicesSheet onClose={closeDevices} />}
        </div>
      </PanelShown.Provider>
    </>
  );
}

function PlaceButton({
  place,
  icon,
  label,
  on,
  onPick,
}: {
  place: Place;
  icon: IconName;
  label: string;
  on: boolean;
  onPick: (place: Place) => void;
}) {
  return (
    <button type="button" class={on ? "tab on" : "tab"} aria-pressed={on} onClick={() => onPick(place)}>
      <Icon name={icon} size={20} />
      {label}
    </button>
  );
}

function WorkspaceContent({
  mode,
  openMode,
  onVoiceClose,
}: {
  mode: WorkspaceMode;
  openMode: (mode: WorkspaceMode) => void;
  onVoiceClose: () => void;
}) {
  switch (mode) {
    case "Chat":
      return <ChatView />;
    case "Voice":
      return <VoiceOverlay inFrame onClose={onVoiceClose} />;
    case "Code":
      return <CodeModeView />;
    case "Web":
      return <WebModeView />;
    case "Work":
      return <WorkView openMode={openMode} />;
    case "Mind":
      return (
        <>
          <PageTitle title="Mind" sub="Memory, skills and tools" />
          <MindView />
        </>
      );
  }
}

function OverlayContent({
  overlay,
  approvals,
  onClose,
}: {
  overlay: Overlay;
  approvals: readonly Approval[];
  onClose: () => void;
}) {
  switch (overlay) {
    case "files":
      return (
        <div class="body" data-overlay={overlay}>
          <FilesBrowser onBack={onClose} />
        </div>
      );
    case "activity":
    case "notifications":
      return (
        // A read-only list: focusable itself, so the keyboard can scroll it.
        <div class="body" data-overlay={overlay} tabIndex={0}>
          <ActivityView overlay={overlay} />
        </div>
      );
    case "devices":
      return <DevicesSheet onClose={onClose} />;
    case "approvals":
      return <ApprovalsOverlayView approvals={approvals} />;
    case "reports":
      return (
        <div class="body" data-overlay={overlay} tabIndex={0}>
          <ReportsView />
        </div>
      );
  }
}
