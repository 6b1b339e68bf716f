/** The records the simulator keeps; members are the ones the panel reads, plus a few of our own. */

/** One uploaded recording as the transcriber recognised it. */
export interface HeardRecording {
  container: string;
  content_type: string;
  bytes: number;
  /** From the container's own timing; null where it does not say. */
  seconds: number | null;
}

export interface Task {
  id: string;
  title: string;
  state: string;
  executor: string;
  created_at: number;
  updated_at: number;
  /** The computer the task runs on (the X-ZUL-Target of the request that started it). */
  device: string;
  conversation_id: string | null;
  workspace: string | null;
  result: string | null;
  error: string | null;
}

export interface Run {
  run_id: string;
  task_id: string;
  status: string;
  mode: string;
  workspace: string;
  prompt: string;
  current_activity: string | null;
  tool_calls: number;
  files_inspected: number;
  files_modified: string[];
  result: string | null;
  error: string | null;
  started_at: number;
  updated_at: number;
}

export interface Approval {
  id: string;
  tool: string;
  action: string;
  risk: string;
  target: string;
  workspace: string | null;
  reason: string;
  detail: { params?: { text?: string }; origin?: string } | null;
  created_at: number;
  /** The task that waits for this decision, when there is one. */
  task_id: string | null;
  device: string;
  /** What approving does, as plain data (see `Effect`); never shown to the panel. */
  effect?: { kind: string; [member: string]: unknown };
}

export interface Device {
  id: string;
  name: string;
  self: boolean;
  online: boolean;
  device_type: string;
  zul_address: string | null;
  last_seen: number;
  admin: boolean;
}

export interface Skill {
  name: string;
  state: string;
  description: string;
  created_by: string;
  uses: number;
  pinned: boolean;
  body: string;
}

export interface Engine {
  model: string;
  model_reachable: boolean;
  paused: boolean;
  reason: string;
  context_length: number;
  tools: string[];
  unavailable: Record<string, string>;
  memory: Record<string, { characters: number; limit: number }>;
}

export interface ChatMessage {
  id: string;
  role: string;
  content: string;
  created_at: number;
  metadata: { tool_calls?: number };
}

export interface ContextItem {
  id: string;
  kind: string;
  title: string;
  metadata: { filename?: string; characters?: number; threat_scan?: { suspicious: boolean } };
}

export interface Conversation {
  id: string;
  title: string;
  persona: string | null;
  last_message: string;
  updated_at: number;
  messages: ChatMessage[];
  attachments: ContextItem[];
}

/** A chat card of the directory: the standing kinds and the user's own chats. */
export interface ChatCardRecord {
  key: string;
  conversation_id: string;
  title: string;
  purpose: string;
  color: string;
  icon: string;
  mode: string;
  skills: string[] | null;
}

export interface Job {
  id: string;
  name: string;
  prompt: string;
  schedule: string;
  state: string;
  next_run: number;
  last_run: number | null;
  created_at: number;
}

export interface RemoteSession {
  id: string;
  state: string;
  viewer_name: string;
  from_device_id: string;
  requested_mode: string;
  mode: string;
  idle_timeout: number;
  last_activity: number;
  idle_left: number;
  requested_at: number;
}

export interface RemoteChatMessage {
  id: string;
  session_id: string;
  body: string;
  from_device_id: string;
  at: number;
}

export interface Checkpoint {
  id: string;
  at: number;
  note: string;
}

export interface Workspace {
  id: string;
  name: string;
  local_path: string;
  git: { available: boolean; branch: string; counts: { changed: number; staged: number; untracked: number } };
  diff: string;
  checkpoints: Checkpoint[];
}

export interface ApiTool {
  id: string;
  name: string;
  version: number;
  status: string;
  note: string;
  spec: { description: string; hosts: string[]; methods: string[] };
  read_only: boolean;
  credentials: { name: string; set: boolean; where: string }[];
  code: string;
  runs: number;
  last_ok: boolean;
  last_error: string;
}

export interface AiModel {
  provider: string;
  model: string;
  local_model: string;
  providers: { id: string; name: string; models: string[]; has_key: boolean; keys_at: string }[];
}

export interface LogEntry {
  at: number;
  event: string;
  name: string;
  still_paired: boolean;
  zul_address: string | null;
  device_id: string;
  route: string | null;
  ip: string | null;
}

export interface ChromeProfile {
  dir: string;
  name: string;
  email: string | null;
  running: boolean;
  chosen: boolean;
}

export interface VsCodeSession {
  key: string;
  agent: string;
  title: string;
  project: string;
  updated: number;
  busy: boolean;
  messages: { id: string; role: string; text: string; steps: number; tools: string[] }[];
}

export interface ScreenWindow {
  title: string;
  process: string;
  /** Names the user may call the window by. */
  words: string[];
}

export interface PairingOffer {
  id: string;
  kind: string;
  code: string;
  created_at: number;
  expires_at: number;
}

/** The whole world; each member is one collection that tests can read and replace. */
export interface WorldData {
  health: { user: string; role: string; hub: string | null; version: string };
  tasks: Task[];
  runs: Run[];
  approvals: Approval[];
  devices: Device[];
  engine: Engine;
  skills: Skill[];
  schedules: Job[];
  conversations: Conversation[];
  chat_cards: ChatCardRecord[];
  remote_requests: RemoteSession[];
  remote_sessions: RemoteSession[];
  remote_chat: RemoteChatMessage[];
  workspaces: Workspace[];
  apitools: ApiTool[];
  ai_model: AiModel;
  memory: { memory: string; profile: string };
  connection_log: LogEntry[];
  syncthing: {
    available: boolean;
    devices: { name: string; connected: boolean; zul_device?: string }[];
    folders: { label: string; state: string; completion: number; errors: number }[];
  };
  chrome: { available: boolean; reason: string; profiles: ChromeProfile[] };
  browser: {
    running: boolean;
    context: { title: string; platform: string; url: string; selected: string; text: string };
    opened: string[];
  };
  vscode: { available: boolean; reason: string; agent: string; agent_name: string; sessions: VsCodeSession[] };
  freelancer: {
    profile: string;
    project: {
      title: string;
      budget: string;
      currency: string;
      bids_count: number;
      skills: string[];
      description: string;
    };
    inserted: string[];
  };
  web_chat: {
    contact: string;
    platform: string;
    messages: { direction: string; sender: string; time: string; text: string }[];
    inserted: string[];
  };
  voice: {
    transcripts: string[];
    default_transcript: string;
    spoken: { text: string; at: number }[];
    stops: number;
    /** The recordings that arrived, newest last (what test control checks). */
    recordings?: HeardRecording[];
  };
  mic: { privacy: { apps: string; desktop_apps: string }; remote_session: boolean };
  apps: { pre_approved: string[]; denied: string[]; opened: string[] };
  /** The windows open on the screen; a capture by name looks for one of them. */
  screen: { windows: ScreenWindow[] };
  pairing: PairingOffer[];
  apk: { available: boolean; reason: string; bytes: number; built: number };
}
