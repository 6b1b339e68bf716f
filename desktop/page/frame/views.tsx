/**
 * The one map from places, modes, overlays and sheets to view components. Views that are not built
 * yet show a placeholder naming them; replace a placeholder here by importing the real view.
 * Each view receives only the actions listed in its props.
 */
import type { ComponentType } from "preact";
import type { Approval, RemoteSession } from "../client/records";
import { ApprovalsOverlay, ApprovalsStrip as ApprovalsStripView } from "./approvals/ApprovalCard";
import { RemoteSessions as RemoteSessionsView } from "./approvals/RemoteSessions";
import { ActivityView as ActivityViewReal } from "./activity/ActivityView";
import { HomeView as HomeViewReal } from "./home/HomeView";
import { WorkView as WorkViewReal } from "./work/WorkView";
import { ReportsView as ReportsViewReal } from "./activity/ReportsView";
import { SettingsSheet as SettingsSheetReal } from "./settings/SettingsSheet";
import { MindView as MindViewReal } from "../tools/skills/MindView";
import { DevicesButton as DevicesButtonReal } from "../tools/devices/DevicesButton";
import { DevicesSheet as DevicesSheetReal } from "../tools/devices/DevicesSheet";
import { FilesBrowser as FilesBrowserReal } from "../tools/files/FilesBrowser";
import { MorePage as MorePageReal } from "../tools/more/MorePage";
import { PhoneAppCard as PhoneAppCardReal } from "../tools/pairing/PhoneAppCard";
import { ChatView as ChatViewReal } from "../conversation/ChatView";
import type { Overlay, Place, WorkspaceMode } from "./places";
import { useEscapeToClose } from "./Sheet";

export interface HomeProps {
  openMode: (mode: WorkspaceMode) => void;
  openOverlay: (overlay: Overlay) => void;
  /** Switches place, closing any overlay. */
  switchPlace: (place: Place) => void;
}
export interface WorkProps {
  openMode: (mode: WorkspaceMode) => void;
}
export interface MoreProps {
  openOverlay: (overlay: Overlay) => void;
  openSettings: () => void;
  closeOverlay: () => void;
  pendingApprovals: number;
}
export interface VoiceProps {
  /** True inside the workspace's Voice mode, false as the talk button's overlay. */
  inFrame: boolean;
  onClose: () => void;
}
export interface CloseProps {
  onClose: () => void;
}
export interface FilesProps {
  onBack: () => void;
}
export interface ActivityProps {
  overlay: "activity" | "notifications";
}
export interface PhoneProps {
  startOpen: boolean;
  onClose: () => void;
}
export interface SettingsProps {
  captureStatus: string;
  setCaptureStatus: (status: string) => void;
  onClose: () => void;
}
export interface DevicesButtonProps {
  onOpen: () => void;
}
export interface ApprovalsProps {
  approvals: readonly Approval[];
}
export interface RemoteProps {
  sessions: readonly RemoteSession[];
  poll: () => void;
}

function placeholder(name: string) {
  function Placeholder() {
    return (
      <div class="card placeholder muted" data-view={name}>
        {name}
      </div>
    );
  }
  Placeholder.displayName = name;
  return Placeholder;
}

// Places and workspace modes (drawn inside the frame's `body`).
export const HomeView: ComponentType<HomeProps> = HomeViewReal;
export const WorkView: ComponentType<WorkProps> = WorkViewReal;
export const ChatView: ComponentType = ChatViewReal;
export const MorePage: ComponentType<MoreProps> = MorePageReal;
export const CodeModeView: ComponentType = placeholder("CodeModeView");
export const WebModeView: ComponentType = placeholder("WebModeView");
export const MindView: ComponentType = MindViewReal;

function VoicePlaceholder({ inFrame, onClose }: VoiceProps) {
  useEscapeToClose(onClose, !inFrame);
  return (
    <div class={inFrame ? "voice inframe" : "voice"}>
      {!inFrame && (
        <button class="ibtn bare" type="button" aria-label="Close" title="Close" onClick={onClose}>
          ✕
        </button>
      )}
      <div class="card placeholder muted" data-view="VoiceOverlay">
        VoiceOverlay
      </div>
    </div>
  );
}
export const VoiceOverlay: ComponentType<VoiceProps> = VoicePlaceholder;

// Overlays (drawn in place of the content).
export const FilesBrowser: ComponentType<FilesProps> = FilesBrowserReal;
export const ActivityView: ComponentType<ActivityProps> = ActivityViewReal;
export const ReportsView: ComponentType = ReportsViewReal;
export const ApprovalsOverlayView: ComponentType<ApprovalsProps> = ApprovalsOverlay;

// Sheets (over everything).
export const SettingsSheet: ComponentType<SettingsProps> = SettingsSheetReal;
export const DevicesSheet: ComponentType<CloseProps> = DevicesSheetReal;
export const PhoneAppCard: ComponentType<PhoneProps> = PhoneAppCardReal;

// Slots in the frame's header and strips.
export const DevicesButton: ComponentType<DevicesButtonProps> = DevicesButtonReal;
export const ApprovalsStrip: ComponentType<ApprovalsProps> = ApprovalsStripView;
export const RemoteSessions: ComponentType<RemoteProps> = RemoteSessionsView;
