/** What each view is handed by the frame: the actions it may take and the facts it shows. */
import type { Approval, RemoteSession } from "../client/records";
import type { Overlay, Place, WorkspaceMode } from "./places";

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
