import { useEffect, useLayoutEffect, useReducer, useState } from "preact/hooks";
import { ask, tell } from "../client/api";
import { paceDrawsForPanel } from "../client/draw-pace";
import { endpoint } from "../client/contract";
import { type LiveSnapshot, refreshDevices, startEventStream, useLiveSelection } from "../client/live-status";
import { useRead } from "../client/read";
import { type Approval } from "../client/records";
import { invoke } from "../client/shell";
import { Icon, type IconName, MicOutline } from "../kit/icons";
import { MarkImage } from "../kit/MarkImage";
import { PageTitle } from "../kit/PageTitle";
import { BareSheet } from "../kit/Sheet";
import { TargetNotice } from "../kit/TargetNotice";
import { PanelShown } from "../client/panel-shown";
import { type Fallback, problemInBody, ViewBoundary } from "../kit/ViewBoundary";
import { type Overlay, type Place, talkHidden, WORKSPACE_MODES, type WorkspaceMode } from "../kit/places";
import { EdgeStrip } from "./EdgeStrip";
import { Handle, plainHandle } from "./Handle";
import { HeldWhileCollapsed } from "./HeldWhileCollapsed";
import {
  type ContentOverlay,
  edgeStripShown,
  isWide,
  navigate,
  type NavigationAction,
  type SheetName,
  START,
} from "./navigation";
import { ResizeGrips } from "./ResizeGrips";
import { StatusChip } from "./StatusChip";
import { useOpenOnRequest, usePanelWindow } from "./use-panel-window";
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
import { ignore } from "../client/ignore";

export const SESSIONS_POLL_MS = 2000;
export const NOT_CONNECTED_TEXT = "Not connected to the ZUL control plane";

const NO_SESSIONS: readonly never[] = [];

const PLACES: { place: Place; icon: IconName; label: string }[] = [
  { place: "home", icon: "home", label: "Home" },
  { place: "work", icon: "list", label: "Work" },
  { place: "chat", icon: "chat", label: "Chat" },
  { place: "more", icon: "more", label: "More" },
];

/** What the frame itself shows of the live status: its strips. The views read the rest. */
const frameFacts = ({ online, error, targetNotice, engine, approvals }: LiveSnapshot) => ({
  online,
  error,
  targetNotice,
  engine,
  approvals,
});

/** Where a colour cannot be drawn, the panel goes on without it. */
const nothing: Fallback = () => null;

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
  return <div class="panel">{problemInBody(problem, reload)}</div>;
}

/** The root view: the handle or the open panel with everything around the views. */
export function PanelFrame() {
  const live = useLiveSelection(frameFacts);
  const [nav, go] = useReducer(navigate, START);
  const { place, mode, overlay, sheet } = nav;
  const [captureStatus, setCaptureStatus] = useState("…");

  useEffect(() => {
    startEventStream();
    invoke<unknown>("set_capture_exclusion", {}).then(
      (answer) => setCaptureStatus(typeof answer === "string" ? answer : String(answer)),
      () => setCaptureStatus("Unknown"),
    );
  }, []);

  const panel = usePanelWindow(isWide(nav), mode);
  const { open, panelBox } = panel;
  useLayoutEffect(() => paceDrawsForPanel(open), [open]);

  // The frame's one read of the remote sessions: the chip, the handle's sharing colour, the
  // sessions strip and the opening on a new request all show this answer.
  const sessionsRead = useRead(() => ask(endpoint("remoteSessions")), [], {
    everyMs: SESSIONS_POLL_MS,
  });
  const sessions = sessionsRead.value ?? NO_SESSIONS;
  const pollSessions = sessionsRead.refresh;
  useOpenOnRequest(sessionsRead.value, panel.openUnasked);

  const actions = useActions(go);

  const sharing = sessions.some((session) => session.state === "active");
  const handle = !open && (
    <ViewBoundary fallback={plainHandle(panel.openFromHandle)}>
      <Handle sharing={sharing} onOpen={panel.openFromHandle} />
    </ViewBoundary>
  );
  if (!panel.panelMade) return handle;

  const engine = live.engine;
  const resume = (): void => {
    tell(endpoint("engineResume")).then(() => refreshDevices().catch(ignore), ignore);
  };

  return (
    <>
      {handle}
      {open && edgeStripShown(nav) && (
        // Outside the panel, which clips its content: the strip stands 1 px beyond its left edge.
        <ViewBoundary fallback={nothing}>
          <EdgeStrip onDrag={panel.resizeBy} />
        </ViewBoundary>
      )}
      {open && <ResizeGrips onDrag={panel.resizeBy} />}
      <PanelShown.Provider value={open}>
        <HeldWhileCollapsed open={open}>
          <div class="panel" hidden={!open} data-online={live.online} ref={panelBox} tabIndex={-1}>
            <header class="head">
              <span class="brand">ZUL</span>
              <ViewBoundary fallback={nothing}>
                <StatusChip sessions={sessions} />
              </ViewBoundary>
              <span class="grow" />
              <DevicesButton onOpen={() => go({ type: "openSheet", sheet: "devices" })} />
              <button
                type="button"
                class="ibtn"
                aria-label="Get ZUL on your phone"
                title="Get ZUL on your phone"
                onClick={() => go({ type: "openSheet", sheet: "phone" })}
              >
                <Icon name="phone" />
              </button>
              <button
                type="button"
                class="ibtn"
                aria-label="Settings"
                title="Theme, pause and mind"
                onClick={actions.openSettings}
              >
                <Icon name="settings" />
              </button>
              <button type="button" class="ibtn" aria-label="Collapse" data-collapses onClick={panel.collapse}>
                ›
              </button>
            </header>

            {place === "workspace" && (
              <nav class="tabs modebar" aria-label="Workspace modes">
                {WORKSPACE_MODES.map((each) => (
                  <button
                    key={each}
                    type="button"
                    class={each === mode ? "tab tab-on" : "tab"}
                    aria-pressed={each === mode}
                    onClick={() => go({ type: "setMode", mode: each })}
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
                    <HomeView
                      openMode={actions.openMode}
                      openOverlay={actions.openOverlay}
                      switchPlace={actions.switchPlace}
                    />
                  )}
                  {place === "work" && <WorkView openMode={actions.openMode} />}
                  {place === "chat" && <ChatView />}
                  {place === "more" && (
                    <MorePage
                      openOverlay={actions.openOverlay}
                      openSettings={actions.openSettings}
                      closeOverlay={actions.closeOverlay}
                      pendingApprovals={live.approvals.length}
                    />
                  )}
                  {place === "workspace" && (
                    <WorkspaceContent mode={mode} openMode={actions.openMode} onVoiceClose={actions.voiceModeClose} />
                  )}
                </div>
              ) : (
                <OverlayContent overlay={overlay} approvals={live.approvals} onClose={actions.closeOverlay} />
              )}
            </main>

            {!talkHidden(place, mode, overlay) && (
              <button
                type="button"
                class="fab"
                aria-label="Talk to ZUL"
                title="Talk to ZUL"
                onClick={() => go({ type: "openSheet", sheet: "talk" })}
              >
                <MicOutline size={21} />
              </button>
            )}

            {sheet === "phone" && (
              <BareSheet label="Get ZUL on your phone" onClose={actions.closePhone}>
                <div class="body">
                  <PhoneAppCard startOpen onClose={actions.closePhone} />
                </div>
              </BareSheet>
            )}

            <nav class="places" aria-label="Places">
              {PLACES.slice(0, 2).map((each) => (
                <PlaceButton
                  key={each.place}
                  {...each}
                  on={place === each.place && !overlay}
                  onPick={actions.switchPlace}
                />
              ))}
              <button
                type="button"
                class="tab mark-tab"
                aria-label="Open the ZUL workspace"
                onClick={() => actions.switchPlace("workspace")}
              >
                <span class="markbtn">
                  <MarkImage size={32} />
                </span>
              </button>
              {PLACES.slice(2).map((each) => (
                <PlaceButton
                  key={each.place}
                  {...each}
                  on={place === each.place && !overlay}
                  onPick={actions.switchPlace}
                />
              ))}
            </nav>

            {sheet === "talk" && <VoiceOverlay inFrame={false} onClose={actions.closeTalk} />}
            {sheet === "settings" && (
              <SettingsSheet
                captureStatus={captureStatus}
                setCaptureStatus={setCaptureStatus}
                onClose={actions.closeSettings}
              />
            )}
            {sheet === "devices" && <DevicesSheet onClose={actions.closeDevices} />}
          </div>
        </HeldWhileCollapsed>
      </PanelShown.Provider>
    </>
  );
}

/** The actions handed to the views and sheets, made once (`go` never changes), so they stay the same across draws. */
function useActions(go: (action: NavigationAction) => void) {
  const [actions] = useState(() => {
    const closeSheet = (sheet: SheetName) => () => go({ type: "closeSheet", sheet });
    return {
      openMode: (mode: WorkspaceMode) => go({ type: "openMode", mode }),
      switchPlace: (place: Place) => go({ type: "switchPlace", place }),
      openOverlay: (overlay: Overlay) => go({ type: "openOverlay", overlay }),
      closeOverlay: () => go({ type: "closeOverlay" }),
      openSettings: () => go({ type: "openSheet", sheet: "settings" }),
      voiceModeClose: () => go({ type: "setMode", mode: "Chat" }),
      closeTalk: closeSheet("talk"),
      closeSettings: closeSheet("settings"),
      closeDevices: closeSheet("devices"),
      closePhone: closeSheet("phone"),
    };
  });
  return actions;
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
    <button type="button" class={on ? "tab tab-on" : "tab"} aria-pressed={on} onClick={() => onPick(place)}>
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
  overlay: ContentOverlay;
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
