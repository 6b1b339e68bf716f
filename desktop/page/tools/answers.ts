/** The control plane's answers that the devices, pairing, files and More places read. */

export interface LogEntry {
  at: number;
  event: string;
  name: string;
  still_paired: boolean;
  zul_address?: string | null;
  device_id: string;
  route?: string | null;
  ip?: string | null;
}

export interface HandoffAnswer {
  device: string;
  workspace?: string | null;
}

export interface SyncAnswer {
  available: boolean;
  devices?: { name: string; connected: boolean; zul_device?: string | null }[] | null;
  folders?: { label: string; state: string; completion?: number | null; errors?: number | null }[] | null;
}

export interface HealthAnswer {
  role?: string | null;
  hub?: string | null;
}

export interface PairingOffer {
  kind?: string | null;
  expires_in?: number | null;
  qr_svg?: string | null;
  qr_error?: string | null;
  code?: string | null;
}

export interface SavedCode {
  path: string;
  expires_in?: number | null;
}

export interface AppLinkAnswer {
  available: boolean;
  reason?: string | null;
  qr_svg?: string | null;
  qr_error?: string | null;
  url?: string | null;
  bytes?: number | null;
  built?: number | null;
  expires_in?: number | null;
}

export interface DrivesAnswer {
  drives: { name: string; path: string; free?: number | null }[];
  places: { name: string; path: string }[];
}

export interface FileEntry {
  name: string;
  path: string;
  kind: string;
  size?: number | null;
  modified?: number | null;
  unreadable?: string | null;
}

export interface Listing {
  entries: FileEntry[];
  parent?: string | null;
  truncated?: boolean | null;
  count?: number | null;
}
