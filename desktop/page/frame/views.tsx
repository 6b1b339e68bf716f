/**
 * The one map from places, modes, overlays and sheets to view components. Views that are not built
 * yet show a placeholder naming them; replace a placeholder here by importing the real view.
 * Each view receives only the actions listed in its props, and each sits in its own error boundary
 * (`guarded`), so one broken view shows one problem card and the rest of the panel keeps working.
 */
import type { ComponentType } from "preact";
import { ApprovalsOverlay, ApprovalsStrip as ApprovalsStripView } from "./approvals/ApprovalCard";
import { RemoteSessions as RemoteSessionsView } from "./approvals/RemoteSessions";
import { ActivityView as ActivityViewReal } from "./activity/ActivityView";
import { HomeView as HomeViewReal } from "./home/HomeView";
import { WorkView as WorkViewReal } from "./work/WorkView";
import { ReportsView as ReportsViewReal } from "./activity/ReportsView";
import { SettingsSheet as SettingsSheetReal } from "./settings/SettingsSheet";
import { MindView as MindViewReal } from "../workbench/skills/MindView";
import { DevicesButton as DevicesButtonReal } from "../workbench/devices/DevicesButton";
import { DevicesSheet as DevicesSheetReal } from "../workbench/devices/DevicesSheet";
import { FilesBrowser as FilesBrowserReal } from "../workbench/files/FilesBrowser";
import { MorePage as MorePageReal } from "../workbench/more/MorePage";
import { PhoneAppCard as PhoneAppCardReal } from "../workbench/pairing/PhoneAppCard";
import { ChatView as ChatViewReal } from "../conversation/ChatView";
import { CodeModeView as CodeModeViewReal } from "../workbench/code/CodeModeView";
import { WebModeView as WebModeViewReal } from "../workbench/web/WebModeView";
import { VoiceOverlay as VoiceOverlayReal } from "../conversation/voice/VoiceOverlay";
import type {
  ActivityProps,
  ApprovalsProps,
  CloseProps,
  DevicesButtonProps,
  FilesProps,
  HomeProps,
  MoreProps,
  PhoneProps,
  RemoteProps,
  SettingsProps,
  VoiceProps,
  WorkProps,
} from "../kit/view-props";
import { guarded } from "../kit/guarded";
import { PROBLEM_TITLE, type Fallback } from "../kit/ViewBoundary";

// Places and workspace modes (drawn inside the frame's `body`).
export const HomeView: ComponentType<HomeProps> = guarded(HomeViewReal, "Home");
export const WorkView: ComponentType<WorkProps> = guarded(WorkViewReal, "Work");
export const ChatView: ComponentType = guarded(ChatViewReal, "Chat");
export const MorePage: ComponentType<MoreProps> = guarded(MorePageReal, "More");
export const CodeModeView: ComponentType = guarded(CodeModeViewReal, "Code");
export const WebModeView: ComponentType = guarded(WebModeViewReal, "Web");
export const MindView: ComponentType = guarded(MindViewReal, "Mind");

export const VoiceOverlay: ComponentType<VoiceProps> = guarded(VoiceOverlayReal, "Talk to ZUL");

// Overlays (drawn in place of the content).
export const FilesBrowser: ComponentType<FilesProps> = guarded(FilesBrowserReal, "Files");
export const ActivityView: ComponentType<ActivityProps> = guarded(ActivityViewReal, "Activity");
export const ReportsView: ComponentType = guarded(ReportsViewReal, "Reports");
export const ApprovalsOverlayView: ComponentType<ApprovalsProps> = guarded(ApprovalsOverlay, "Approvals");

// Sheets (over everything).
export const SettingsSheet: ComponentType<SettingsProps> = guarded(SettingsSheetReal, "Settings");
export const DevicesSheet: ComponentType<CloseProps> = guarded(DevicesSheetReal, "Devices");
export const PhoneAppCard: ComponentType<PhoneProps> = guarded(PhoneAppCardReal, "Get ZUL on your phone");

// Slots in the frame's header and strips. A card does not fit in the header: a broken header
// control becomes a small warning button that shows the problem and draws the control afresh.
const headerProblem: Fallback = (problem, reload) => (
  <button class="ibtn" type="button" aria-label={PROBLEM_TITLE} title={problem} onClick={reload}>
    !
  </button>
);
export const DevicesButton: ComponentType<DevicesButtonProps> = guarded(DevicesButtonReal, "Devices", headerProblem);
export const ApprovalsStrip: ComponentType<ApprovalsProps> = guarded(ApprovalsStripView, "Approvals");
export const RemoteSessions: ComponentType<RemoteProps> = guarded(RemoteSessionsView, "Remote sessions");
