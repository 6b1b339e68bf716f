/** Records as the page reads them from the control plane (snake_case members, times in epoch seconds). */

export interface EventRecord {
  seq: number;
  /** Dotted, such as "task.state_changed". */
  type: string;
  ts: number;
  payload: Record<string, unknown>;
}

export interface Task {
  id: string;
  title: string;
  /** "EXECUTING", "VERIFYING", "CONTEXT", "COMPLETED", "FAILED", "CANCELLED", "WAITING_APPROVAL", or others. */
  state: string;
  /** "claude", "engine", "hermes" or others. */
  executor: string;
  updated_at: number;
  [member: string]: unknown;
}

export interface Run {
  task_id: string;
  /** "starting" and "running" mean busy. */
  status: string;
  mode: string;
  current_activity?: string | null;
  tool_calls: number;
  [member: string]: unknown;
}

export interface Approval {
  id: string;
  tool: string;
  action: string;
  /** "LOW", "MEDIUM", or any other value. */
  risk: string;
  target: string;
  workspace?: string | null;
  reason: string;
  detail?: { params?: { text?: string } | null; origin?: string | null; [member: string]: unknown } | null;
  created_at: number;
  [member: string]: unknown;
}

export interface Device {
  id: string;
  name: string;
  self: boolean;
  online: boolean;
  /** "phone" for phones, anything else for computers. */
  device_type: string;
  zul_address?: string | null;
  last_seen: number;
  admin: boolean;
  [member: string]: unknown;
}

export interface Skill {
  state: string;
  [member: string]: unknown;
}

export interface EngineState {
  model: string;
  model_reachable: boolean;
  paused: boolean;
  reason?: string | null;
  skills?: { skills?: Skill[]; [member: string]: unknown } | null;
  tools?: unknown[];
  [member: string]: unknown;
}

/** A remote-control session from GET "/api/remote". */
export interface RemoteSession {
  id: string;
  /** "pending", "active", or other states shown like a running one. */
  state: string;
  viewer_name: string;
  requested_mode: string;
  mode: string;
  idle_left: number;
  [member: string]: unknown;
}
