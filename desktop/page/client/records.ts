/**
 * Every record the page reads from the control plane, as a schema and its type (snake_case members,
 * times in epoch seconds). A record has exactly the members declared here, checked where it enters
 * (see `client/schema.ts`); a view that needs another member adds it here first.
 *
 * To add a record: `export const Thing = record({ id, name: text, note: orNull(text) })`, then
 * `export type Thing = Infer<typeof Thing>`, name its endpoint with it in `client/contract.ts`, and
 * read it with `ask(endpoint("things"))` or `useRead(() => ask(endpoint("things")), […])`. For an answer that wraps a list (`{ things: […] }`) add a
 * `…Answer` schema that unwraps it with `map`, so views get the plain list.
 */
import {
  MISFIT,
  boundedObject,
  count,
  either,
  flag,
  id,
  line,
  list,
  map,
  num,
  or,
  orNull,
  passage,
  record,
  table,
  text,
  time,
  type Infer,
  type Schema,
} from "./schema";

/** A list that the answer wraps in an object member, unwrapped; a wrong or missing member gives an empty list. */
function wrappedList<T>(member: string, item: Schema<T>): Schema<T[]> {
  return map(record({ [member]: or(list(item), []) }), (answer) => answer[member] as T[]);
}

// ---- live status ----

export const EventRecord = record({
  seq: count,
  /** Dotted, such as "task.state_changed". */
  type: line,
  ts: or(time, 0),
  payload: or(boundedObject, {}),
});
export type EventRecord = Infer<typeof EventRecord>;

export const Task = record({
  id,
  title: or(line, ""),
  /** "EXECUTING", "VERIFYING", "CONTEXT", "COMPLETED", "FAILED", "CANCELLED", "WAITING_APPROVAL", or others. */
  state: or(line, ""),
  /** "claude", "engine", "hermes" or others. */
  executor: or(line, ""),
  updated_at: or(time, 0),
});
export type Task = Infer<typeof Task>;

export const Run = record({
  task_id: id,
  /** What Stop names; a run without one cannot be stopped from the panel. */
  run_id: orNull(id),
  /** "starting" and "running" mean busy. */
  status: or(line, ""),
  mode: or(line, ""),
  current_activity: orNull(line),
  tool_calls: or(count, 0),
  files_inspected: or(count, 0),
  files_modified: or(list(line), []),
  result: orNull(passage),
  error: orNull(passage),
});
export type Run = Infer<typeof Run>;

export const Approval = record({
  id,
  tool: or(line, ""),
  action: or(line, ""),
  /** "LOW", "MEDIUM", or any other value. */
  risk: or(line, ""),
  target: or(passage, ""),
  workspace: orNull(line),
  reason: or(passage, ""),
  detail: orNull(
    record({
      params: orNull(record({ text: orNull(passage) })),
      origin: orNull(line),
    }),
  ),
  created_at: or(time, 0),
});
export type Approval = Infer<typeof Approval>;

export const Device = record({
  id,
  /** Whole: it names the device in the target header. */
  name: or(text, ""),
  self: or(flag, false),
  online: or(flag, false),
  /** "phone" for phones, anything else for computers. */
  device_type: or(line, ""),
  zul_address: orNull(line),
  last_seen: or(time, 0),
  admin: or(flag, false),
});
export type Device = Infer<typeof Device>;

/** A skill as the skills list and the engine state give it. */
export const SkillEntry = record({
  /** Whole: it names the skill in paths. */
  name: text,
  state: or(line, ""),
  description: orNull(passage),
  created_by: orNull(line),
  uses: or(count, 0),
  pinned: or(flag, false),
});
export type SkillEntry = Infer<typeof SkillEntry>;

export const EngineState = record({
  model: or(line, ""),
  /** null when the answer does not say: that is no sign the model is down. */
  model_reachable: orNull(flag),
  paused: or(flag, false),
  reason: orNull(line),
  skills: or(record({ skills: or(list(SkillEntry), []), archived_count: or(count, 0) }), {
    skills: [],
    archived_count: 0,
  }),
  tools: or(
    list((value: unknown) => value),
    [],
  ),
  context_length: or(count, 0),
  /** Tools waiting on a backend, with the reason. */
  unavailable: or(table(line), {}),
  /** Memory stores with their size and cap. */
  memory: or(table(record({ characters: count, limit: count })), {}),
});
export type EngineState = Infer<typeof EngineState>;

export const TaskList = list(Task);
export const ApprovalList = list(Approval);
export const RunList = list(Run);
export const EventList = list(EventRecord);
/** GET "/api/devices": a list, or an object whose `devices` member is the list. */
export const DeviceList = either(list(Device), wrappedList("devices", Device));

// ---- remote control ----

/** A remote-control session from GET "/api/remote". */
export const RemoteSession = record({
  id,
  /** "pending", "active", or other states shown like a running one. */
  state: or(line, ""),
  viewer_name: or(line, ""),
  requested_mode: or(line, ""),
  mode: or(line, ""),
  idle_left: or(num, 0),
});
export type RemoteSession = Infer<typeof RemoteSession>;
export const RemoteSessionList = list(RemoteSession);

export const RemoteChatMessage = record({
  id,
  body: or(passage, ""),
  from_device_id: or(text, ""),
});
export type RemoteChatMessage = Infer<typeof RemoteChatMessage>;
export const RemoteChatList = list(RemoteChatMessage);

// ---- Home ----

/** `role` "node" means this computer joined the machine named `hub`. */
export const Health = record({ user: or(line, ""), role: orNull(line), hub: orNull(line) });
export const BrowserContext = record({ running: or(flag, false) });

// ---- schedules ----

export const ScheduledJob = record({
  id,
  name: or(line, ""),
  prompt: or(passage, ""),
  schedule: or(line, ""),
  /** "active" runs; any other state is shown as it comes. */
  state: or(line, ""),
  next_run: orNull(time),
});
export type ScheduledJob = Infer<typeof ScheduledJob>;
/** GET "/api/cron": `{ jobs: […] }`. */
export const ScheduledJobsAnswer = wrappedList("jobs", ScheduledJob);

// ---- skills and mind ----

/** GET "/api/skills": `{ skills: […] }`. */
export const SkillsAnswer = wrappedList("skills", SkillEntry);

/** A skill's document: its description and procedure (`prose`, else `body`). */
export const SkillDocument = record({
  name: or(text, ""),
  description: orNull(text),
  prose: orNull(text),
  body: orNull(text),
});
export type SkillDocument = Infer<typeof SkillDocument>;

export const MemoryAnswer = record({ memory: orNull(text), profile: orNull(text) });
export type MemoryAnswer = Infer<typeof MemoryAnswer>;

// ---- settings ----

export const ApiToolCredential = record({ name: text, set: or(flag, false), where: orNull(text) });
export type ApiToolCredential = Infer<typeof ApiToolCredential>;

export const ApiTool = record({
  id,
  name: or(text, ""),
  version: or(either(num, text), ""),
  status: or(text, ""),
  note: orNull(text),
  spec: orNull(
    record({
      description: or(text, ""),
      hosts: or(list(text), []),
      methods: or(list(text), []),
    }),
  ),
  read_only: or(flag, false),
  credentials: or(list(ApiToolCredential), []),
  code: or(text, ""),
  runs: or(count, 0),
  last_ok: or(flag, false),
  last_error: orNull(text),
});
export type ApiTool = Infer<typeof ApiTool>;
/** GET "/api/apitools": `{ tools: […] }`. */
export const ApiToolsAnswer = wrappedList("tools", ApiTool);

/** One cloud provider as GET "/api/ai/model" lists it. */
export const ModelProvider = record({
  id,
  name: or(text, ""),
  models: or(list(text), []),
  has_key: or(flag, false),
  keys_at: or(text, ""),
});
export type ModelProvider = Infer<typeof ModelProvider>;

/** The AI model configuration; the control plane never sends a stored key back. */
export const ModelConfig = record({
  provider: text,
  model: orNull(text),
  local_model: or(text, ""),
  providers: or(list(ModelProvider), []),
});
export type ModelConfig = Infer<typeof ModelConfig>;

export const ModelTestAnswer = record({ ok: or(flag, false), ms: orNull(num), error: orNull(text) });
export type ModelTestAnswer = Infer<typeof ModelTestAnswer>;

// ---- reports ----

export const Report = record({ text: or(text, "") });

// ---- conversation: chat, routed results, chat cards, the VS Code chat ----

/** A list entry whose content nothing reads (only the list's length is shown). */
const uncounted: Schema<unknown> = (value) => value;

/** What the command router did with a command (POST "/api/command", a routed transcription). */
export const RoutedResult = record({
  /** "report", "screen", "pc_context", "open_workspace", "open_app", "claude", "fetch_chat", "chat" or another kind. */
  routed: orNull(text),
  freshness: orNull(text),
  conversation_id: orNull(id),
  text: or(text, ""),
  path: or(text, ""),
  description: orNull(text),
  active_window: orNull(record({ process: or(text, ""), title: or(text, "") })),
  claude_running: orNull(list(uncounted)),
  status: or(text, ""),
  workspace: or(text, ""),
  messages: orNull(list(uncounted)),
});
export type RoutedResult = Infer<typeof RoutedResult>;

export const Conversation = record({
  id,
  title: or(line, ""),
  /** "web" marks the Web mode's chat; the other standing kinds and "custom" appear too. */
  persona: orNull(line),
  last_message: orNull(line),
  updated_at: or(time, 0),
});
export type Conversation = Infer<typeof Conversation>;
export const ConversationList = list(Conversation);

export const ChatMessage = record({
  id,
  /** "user", "assistant", or another role. */
  role: or(text, ""),
  /** Plain text, never markup. */
  content: or(text, ""),
  metadata: orNull(record({ tool_calls: orNull(count) })),
});
export type ChatMessage = Infer<typeof ChatMessage>;
export const ChatMessageList = list(ChatMessage);

export const ContextItem = record({
  id,
  /** A snake-case kind name such as "document" or "web_chat". */
  kind: or(text, ""),
  title: orNull(text),
  metadata: orNull(
    record({
      filename: orNull(text),
      threat_scan: orNull(record({ suspicious: or(flag, false) })),
    }),
  ),
});
export type ContextItem = Infer<typeof ContextItem>;

/** GET "/api/conversations/{id}": only its context items are read. */
export const ConversationDetail = record({ attachments: or(list(ContextItem), []) });
export type ConversationDetail = Infer<typeof ConversationDetail>;

/** POST "/api/conversations" and other answers that name a new record. */
export const CreatedAnswer = record({ id });

export const ScreenCapture = record({
  /** Where the image lies on the control plane's machine; only its last component is used. */
  path: text,
  window: orNull(record({ title: orNull(text) })),
  device: orNull(text),
  freshness: orNull(text),
  window_not_found: or(flag, false),
  description: orNull(text),
});
export type ScreenCapture = Infer<typeof ScreenCapture>;

export const AttachAnswer = record({
  filename: or(text, ""),
  kind: or(text, ""),
  characters: or(count, 0),
  warning: orNull(text),
});

/** What the control plane heard in a recording: the text, the device that heard it, its length. */
export const Transcript = record({
  text: or(text, ""),
  device: or(text, ""),
  seconds: or(num, 0),
});
export type Transcript = Infer<typeof Transcript>;

/** The answer to an uploaded recording: the transcript and, when routed, what the router did. */
export const VoiceRoutedAnswer = record({
  transcript: orNull(Transcript),
  result: orNull(RoutedResult),
});
export type VoiceRoutedAnswer = Infer<typeof VoiceRoutedAnswer>;

/** Why the microphone may be unavailable, as the control plane sees the machine. */
export const MicStatus = record({
  privacy: or(record({ apps: or(text, ""), desktop_apps: or(text, "") }), { apps: "", desktop_apps: "" }),
  remote_session: or(flag, false),
});
export type MicStatus = Infer<typeof MicStatus>;

/** One card of the chat directory. */
export const ChatCard = record({
  /** "vscode", "agent", "freelance", "web" or "custom". */
  key: or(line, "custom"),
  title: or(line, ""),
  purpose: orNull(line),
  color: orNull(line),
  /** An image address (a data address after an upload) that replaces the kind's icon. */
  icon: orNull(text),
  busy: or(flag, false),
  recent: or(list(record({ role: or(line, ""), text: or(line, "") })), []),
  available: or(flag, false),
  reason: orNull(line),
  project: orNull(line),
  conversation_id: orNull(id),
  mode: orNull(line),
  /** null: every skill. */
  skills: orNull(list(text)),
  chrome: orNull(
    record({
      chosen: orNull(record({ name: line })),
      open: or(list(record({ name: line })), []),
    }),
  ),
});
export type ChatCard = Infer<typeof ChatCard>;
export const ChatCardList = list(ChatCard);

export const SkillOffer = record({ name: text, description: orNull(text) });
export type SkillOffer = Infer<typeof SkillOffer>;

export const ChatSettings = record({
  title: or(text, ""),
  purpose: or(text, ""),
  /** The card kind the chat belongs to; "custom" or null for a user's own chat. */
  persona: orNull(text),
  available_skills: or(list(SkillOffer), []),
  /** null: every skill. */
  skills: orNull(list(text)),
  color: orNull(text),
  icon: orNull(text),
  palette: or(list(text), []),
});
export type ChatSettings = Infer<typeof ChatSettings>;

export const NewChatAnswer = record({ id, title: or(line, ""), purpose: orNull(line) });
export type NewChatAnswer = Infer<typeof NewChatAnswer>;

export const VsCodeSession = record({
  key: id,
  agent: or(line, ""),
  title: or(line, ""),
  project: orNull(line),
  updated: or(time, 0),
});
export type VsCodeSession = Infer<typeof VsCodeSession>;

export const VsCodeMessage = record({
  id,
  role: or(text, ""),
  text: or(text, ""),
  steps: or(count, 0),
  tools: or(list(text), []),
});
export type VsCodeMessage = Infer<typeof VsCodeMessage>;

export const VsCodeChatState = record({
  available: or(flag, false),
  reason: orNull(line),
  agent: orNull(line),
  agent_name: orNull(line),
  title: orNull(line),
  project: orNull(line),
  busy: or(flag, false),
  sessions: or(list(VsCodeSession), []),
  messages: or(list(VsCodeMessage), []),
});
export type VsCodeChatState = Infer<typeof VsCodeChatState>;

export const VsCodeSendAnswer = record({ sent: or(flag, false), queued: or(flag, false), reason: orNull(text) });
export type VsCodeSendAnswer = Infer<typeof VsCodeSendAnswer>;

// ---- devices, pairing, files ----

/** One entry of the connection log, GET "/api/devices/log". */
export const LogEntry = record({
  at: or(time, 0),
  event: or(text, ""),
  name: or(text, ""),
  still_paired: or(flag, true),
  zul_address: orNull(text),
  device_id: or(text, ""),
  /** How the device was connected. */
  route: orNull(text),
  /** The address it came from. */
  ip: orNull(text),
});
export type LogEntry = Infer<typeof LogEntry>;
export const ConnectionLogAnswer = list(LogEntry);

export const HandoffAnswer = record({ device: or(text, ""), workspace: orNull(text) });

export const SyncAnswer = record({
  available: or(flag, false),
  devices: or(list(record({ name: text, connected: or(flag, false), zul_device: orNull(text) })), []),
  folders: or(
    list(record({ label: or(text, ""), state: or(text, "idle"), completion: or(num, 0), errors: or(count, 0) })),
    [],
  ),
});
export type SyncAnswer = Infer<typeof SyncAnswer>;

/** A QR code offered for pairing, POST "/api/devices/pairing?mode=…". */
export const PairingOffer = record({
  /** "join" for Add to existing; anything else is a New device offer. */
  kind: or(text, "new"),
  expires_in: or(num, 0),
  qr_svg: orNull(text),
  qr_error: orNull(text),
  code: orNull(text),
});
export type PairingOffer = Infer<typeof PairingOffer>;

/** A pairing code saved as a picture, POST "/api/devices/pairing/download": its Windows path. */
export const SavedCode = record({ path: text, expires_in: or(num, 0) });

/** The phone app's single-use download link, GET "/api/apk". */
export const AppLink = record({
  available: or(flag, false),
  reason: or(text, ""),
  qr_svg: orNull(text),
  qr_error: orNull(text),
  url: or(text, ""),
  bytes: orNull(num),
  built: orNull(time),
  expires_in: orNull(num),
});
export type AppLink = Infer<typeof AppLink>;

export const DrivesAnswer = record({
  drives: or(list(record({ name: text, path: text, free: orNull(num) })), []),
  places: or(list(record({ name: text, path: text })), []),
});
export type DrivesAnswer = Infer<typeof DrivesAnswer>;

export const FileEntry = record({
  name: text,
  path: text,
  /** "dir", "file", or another kind that neither opens nor downloads. */
  kind: or(text, "other"),
  size: orNull(num),
  modified: orNull(time),
  /** Why the entry cannot be read. */
  unreadable: orNull(text),
});
export type FileEntry = Infer<typeof FileEntry>;

/** A folder's content, GET "/api/files/list". */
export const Listing = record({
  entries: or(list(FileEntry), []),
  parent: orNull(text),
  truncated: or(flag, false),
  count: orNull(count),
});
export type Listing = Infer<typeof Listing>;

// ---- Code mode ----

export const Workspace = record({ id, name: or(text, ""), local_path: or(text, "") });
export type Workspace = Infer<typeof Workspace>;
export const WorkspaceList = list(Workspace);

export const GitSummary = record({
  available: or(flag, false),
  branch: or(text, ""),
  counts: or(record({ changed: or(count, 0), staged: or(count, 0), untracked: or(count, 0) }), {
    changed: 0,
    staged: 0,
    untracked: 0,
  }),
});
export type GitSummary = Infer<typeof GitSummary>;

/** GET "/api/workspaces/{id}/git/diff"; an absent diff is an empty one. */
export const DiffAnswer = record({ diff: or(text, "") });

export const Checkpoint = record({ id, at: or(time, 0), note: or(text, "") });
export type Checkpoint = Infer<typeof Checkpoint>;
/** GET "/api/checkpoints?workspace=…": `{ checkpoints: […] }`. */
export const CheckpointsAnswer = wrappedList("checkpoints", Checkpoint);

// ---- Web mode: the agent's browser, Chrome profiles, the web chat, the Freelancer assistant ----

export const TabContext = record({
  // An answer without the flag comes from a browser that answered, so it runs.
  running: or(flag, true),
  title: or(text, ""),
  platform: or(text, ""),
  url: or(text, ""),
  selected: or(text, ""),
  text: or(text, ""),
});
export type TabContext = Infer<typeof TabContext>;

export const ChromeProfile = record({
  dir: id,
  name: or(text, ""),
  email: orNull(text),
  running: or(flag, false),
  chosen: or(flag, false),
});
export type ChromeProfile = Infer<typeof ChromeProfile>;

export const ChromeProfiles = record({
  available: or(flag, false),
  reason: or(text, ""),
  profiles: or(list(ChromeProfile), []),
});
export type ChromeProfiles = Infer<typeof ChromeProfiles>;

export const WebChatMessage = record({
  /** "out" for the user's own messages. */
  direction: or(text, ""),
  sender: or(text, ""),
  time: or(text, ""),
  text: or(text, ""),
});
export type WebChatMessage = Infer<typeof WebChatMessage>;

/** A chat read from the screen or pasted in. */
export const ChatFetchResult = record({
  conversation_id: id,
  contact: or(text, ""),
  platform: or(text, ""),
  visible_count: or(count, 0),
  method: or(text, ""),
  messages: or(list(WebChatMessage), []),
});
export type ChatFetchResult = Infer<typeof ChatFetchResult>;

export const DraftAnswer = record({ draft: or(text, "") });

export const FreelancerProfile = record({ text: or(text, "") });

const skillsValue: Schema<string> = (value) => {
  if (Array.isArray(value))
    return value
      .filter((each) => typeof each === "string" || typeof each === "number")
      .map(String)
      .join(", ");
  if (typeof value === "string" || typeof value === "number") return String(value);
  return MISFIT;
};

export const FreelancerProject = record({
  title: orNull(text),
  budget: orNull(either(num, text)),
  currency: orNull(text),
  bids_count: orNull(either(num, text)),
  /** The skills as one text: a list joined by ", ", a single value as it comes. */
  skills: orNull(skillsValue),
  description: or(text, ""),
});
export type FreelancerProject = Infer<typeof FreelancerProject>;

export const ProjectAnswer = record({
  project: or(FreelancerProject, {
    title: null,
    budget: null,
    currency: null,
    bids_count: null,
    skills: null,
    description: "",
  }),
  conversation_id: id,
});
export type ProjectAnswer = Infer<typeof ProjectAnswer>;

export const ProposalAnswer = record({ proposal: or(text, "") });
