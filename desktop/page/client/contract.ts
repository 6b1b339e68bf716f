/**
 * The wire contract: every endpoint of the control plane the page uses, by name, with its method,
 * its path template and the schema its answer is checked against (`client/records.ts`). Views name
 * an endpoint here instead of writing its path, and the simulator's contract test walks this same
 * table, so a drift between the control plane and the page's records fails a test.
 *
 * How a view uses it: `ask(endpoint("cronPause", { id: job.id }))` reads the checked answer,
 * `tell(endpoint("voiceStop"))` sends and leaves the answer unread (see `client/api.ts`). Every `{name}`
 * in a template is filled with its value as one encoded segment; a query goes in as the third
 * argument: `endpoint("tasks", {}, { active: false })`.
 *
 * To add an endpoint: add its record to `client/records.ts` (or `null` for an answer nobody reads:
 * a file, an image, an acknowledgement), then its line below.
 */
import * as R from "./records";
import { pathSegment } from "./paths";
import type { Schema } from "./schema";

export type HttpMethod = "GET" | "POST" | "PUT" | "DELETE";

type Answer = Schema<unknown> | null;

export interface Endpoint<P extends string = string, A extends Answer = Answer> {
  readonly method: HttpMethod;
  /** The path with `{name}` for each value that goes in as one segment. */
  readonly path: P;
  /** What the answer is checked against; null when the page does not read it as a record. */
  readonly answer: A;
}

const get = <P extends string, A extends Answer>(path: P, answer: A): Endpoint<P, A> => ({
  method: "GET",
  path,
  answer,
});
const post = <P extends string, A extends Answer = null>(path: P, answer: A = null as A): Endpoint<P, A> => ({
  method: "POST",
  path,
  answer,
});
const put = <P extends string, A extends Answer = null>(path: P, answer: A = null as A): Endpoint<P, A> => ({
  method: "PUT",
  path,
  answer,
});
const del = <P extends string, A extends Answer = null>(path: P, answer: A = null as A): Endpoint<P, A> => ({
  method: "DELETE",
  path,
  answer,
});

export const CONTRACT = {
  // ---- live status ----
  tasks: get("/api/tasks", R.TaskList),
  approvals: get("/api/approvals", R.ApprovalList),
  runs: get("/api/claude/runs", R.RunList),
  devices: get("/api/devices", R.DeviceList),
  engine: get("/api/engine", R.EngineState),
  events: get("/api/events", R.EventList),

  // ---- system, engine, voice ----
  health: get("/api/system/health", R.Health),
  micStatus: get("/api/system/mic", R.MicStatus),
  quit: post("/api/system/quit"),
  enginePause: post("/api/engine/pause"),
  engineResume: post("/api/engine/resume"),
  speak: post("/api/voice/speak"),
  voiceStop: post("/api/voice/stop"),
  transcribe: post("/api/voice/transcribe", R.VoiceRoutedAnswer),

  // ---- approvals and remote control ----
  approvalDecide: post("/api/approvals/{id}"),
  remoteSessions: get("/api/remote", R.RemoteSessionList),
  remoteDecide: post("/api/remote/{id}/decide"),
  remoteEnd: post("/api/remote/{id}/end"),
  remoteChat: get("/api/remote/{id}/chat", R.RemoteChatList),
  remoteChatSend: post("/api/remote/{id}/chat"),

  // ---- work, reports, schedules ----
  reports: get("/api/reports", R.Report),
  schedules: get("/api/cron", R.ScheduledJobsAnswer),
  scheduleCreate: post("/api/cron"),
  schedulePause: post("/api/cron/{id}/pause"),
  scheduleResume: post("/api/cron/{id}/resume"),
  scheduleRemove: del("/api/cron/{id}"),

  // ---- settings ----
  apiTools: get("/api/apitools", R.ApiToolsAnswer),
  apiToolVerb: post("/api/apitools/{id}/{verb}"),
  apiToolCredential: put("/api/apitools/credentials/{name}"),
  model: get("/api/ai/model", R.ModelConfig),
  modelChoose: put("/api/ai/model", R.ModelConfig),
  modelTest: post("/api/ai/model/test", R.ModelTestAnswer),
  modelKeyForget: del("/api/ai/model/key/{id}", R.ModelConfig),

  // ---- skills and mind ----
  skills: get("/api/skills", R.SkillsAnswer),
  skill: get("/api/skills/{name}", R.SkillDocument),
  skillSave: put("/api/skills/{name}"),
  skillVerb: post("/api/skills/{name}/{verb}"),
  memory: get("/api/memory", R.MemoryAnswer),

  // ---- conversation ----
  command: post("/api/command", R.RoutedResult),
  conversations: get("/api/conversations", R.ConversationList),
  conversationCreate: post("/api/conversations", R.CreatedAnswer),
  conversation: get("/api/conversations/{id}", R.ConversationDetail),
  conversationMessages: get("/api/conversations/{id}/messages", R.ChatMessageList),
  conversationDocument: post("/api/conversations/{id}/documents", R.AttachAnswer),
  conversationAttachmentRemove: del("/api/conversations/{id}/attachments/{item}"),
  conversationPaste: post("/api/conversations/{id}/paste", R.ChatFetchResult),
  conversationDraft: post("/api/conversations/{id}/draft", R.DraftAnswer),
  conversationProposal: post("/api/conversations/{id}/proposal", R.ProposalAnswer),
  screenCapture: post("/api/screen", R.ScreenCapture),
  /** A captured screen's image, by the last component of its path. */
  screenImage: get("/api/screen/{name}", null),
  chatCards: get("/api/chats/defaults", R.ChatCardList),
  chatCardCreate: post("/api/chats/cards", R.NewChatAnswer),
  chatSettings: get("/api/chats/{id}/settings", R.ChatSettings),
  chatSettingsSave: put("/api/chats/{id}/settings", R.NewChatAnswer),
  webChatFetch: post("/api/chat/fetch", R.ChatFetchResult),
  webChatSnapshot: post("/api/chat/snapshot"),
  webChatInsert: post("/api/chat/insert"),
  webChatSend: post("/api/chat/send"),
  vscodeChat: get("/api/vscode/chat", R.VsCodeChatState),
  vscodeSend: post("/api/vscode/send", R.VsCodeSendAnswer),
  vscodeOpen: post("/api/vscode/open"),

  // ---- code mode ----
  workspaces: get("/api/workspaces", R.WorkspaceList),
  gitSummary: get("/api/workspaces/{id}/git", R.GitSummary),
  gitDiff: get("/api/workspaces/{id}/git/diff", R.DiffAnswer),
  checkpoints: get("/api/checkpoints", R.CheckpointsAnswer),
  checkpointRestore: post("/api/checkpoints/restore"),
  codeTask: post("/api/claude/tasks"),
  runStop: post("/api/claude/runs/{id}/stop"),

  // ---- web mode ----
  /** Home reads only whether the browser runs; an answer without the flag means it does not. */
  browserRunning: get("/api/browser/context", R.BrowserContext),
  browserTab: get("/api/browser/context", R.TabContext),
  browserLaunch: post("/api/browser/launch"),
  browserOpen: post("/api/browser/open"),
  chromeProfiles: get("/api/chrome/profiles", R.ChromeProfiles),
  chromeProfileChoose: post("/api/chrome/profile", R.ChromeProfiles),
  chromeOpen: post("/api/chrome/open"),

  // ---- devices, pairing, files ----
  deviceRevoke: post("/api/devices/{id}/revoke"),
  connectionLog: get("/api/devices/log", R.ConnectionLogAnswer),
  handoff: post("/api/handoff", R.HandoffAnswer),
  sync: get("/api/syncthing", R.SyncAnswer),
  pairing: post("/api/devices/pairing", R.PairingOffer),
  pairingDownload: post("/api/devices/pairing/download", R.SavedCode),
  phoneApp: get("/api/apk", R.AppLink),
  drives: get("/api/files/drives", R.DrivesAnswer),
  folder: get("/api/files/list", R.Listing),
  /** A file's bytes, saved as they come. */
  fileDownload: get("/api/files/download", null),

  // ---- freelancer ----
  freelancerProfile: get("/api/freelancer/profile", R.FreelancerProfile),
  freelancerProfileSave: put("/api/freelancer/profile"),
  freelancerProject: post("/api/freelancer/project", R.ProjectAnswer),
  freelancerInsert: post("/api/freelancer/insert"),
  freelancerSubmit: post("/api/freelancer/submit"),
} as const satisfies Record<string, Endpoint>;

export type EndpointKey = keyof typeof CONTRACT;

/** The names of the `{name}` values in a path template. */
type ParamNames<P extends string> = P extends `${string}{${infer Name}}${infer Rest}` ? Name | ParamNames<Rest> : never;
type ParamsOf<K extends EndpointKey> = { readonly [N in ParamNames<(typeof CONTRACT)[K]["path"]>]: string | number };
/** What the endpoint's answer is once checked; `never` for one the page does not read as a record. */
export type AnswerOf<K extends EndpointKey> = (typeof CONTRACT)[K]["answer"] extends Schema<infer T> ? T : never;
/** An endpoint ready to send: one whose answer is read carries its schema. */
type CallOf<K extends EndpointKey> = (typeof CONTRACT)[K]["answer"] extends Schema<infer T> ? Reading<T> : Call<never>;

/**
 * A query's values, each encoded as a URI component; absent and null values are left out. A
 * `URLSearchParams` goes in as it is (form-encoded).
 */
export type Query = Readonly<Record<string, string | number | boolean | null | undefined>> | URLSearchParams;

/** One exchange ready to send: the endpoint with its path filled in. */
export interface Call<T> {
  readonly method: HttpMethod;
  /** The path as sent, values encoded and query included. */
  readonly path: string;
  readonly answer: Schema<T> | null;
}

/** A call whose answer is read and checked against `answer`. */
export interface Reading<T> extends Call<T> {
  readonly answer: Schema<T>;
}

function queryText(query: Query | undefined): string {
  if (query === undefined) return "";
  const text =
    query instanceof URLSearchParams
      ? query.toString()
      : Object.entries(query)
          .filter(([, value]) => value !== undefined && value !== null)
          .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`)
          .join("&");
  return text === "" ? "" : `?${text}`;
}

/**
 * The endpoint `key` with `params` filled in, each as one encoded segment (an empty, "." or ".."
 * value throws), and `query` appended.
 */
export function endpoint<K extends EndpointKey>(
  key: K,
  ...[params, query]: ParamNames<(typeof CONTRACT)[K]["path"]> extends never
    ? [params?: Record<string, never>, query?: Query]
    : [params: ParamsOf<K>, query?: Query]
): CallOf<K> {
  const entry: Endpoint = CONTRACT[key];
  const values = (params ?? {}) as Readonly<Record<string, string | number>>;
  const path = entry.path.replace(/\{(\w+)\}/g, (_, name: string) => pathSegment(values[name] ?? ""));
  return { method: entry.method, path: path + queryText(query), answer: entry.answer } as CallOf<K>;
}
