import { endpoint, type Call, type HttpMethod, type Reading } from "./contract";
import panel from "../panel-constants.json";
import { platformTexts } from "./platform";
import { check, isPlainObject, MISFIT, type Schema } from "./schema";
import { invoke } from "./shell";
import { targetHeaderValue } from "./target-header";
import { ignore } from "./ignore";

export const BASE_URL = `http://127.0.0.1:${panel.controlPlanePort}`;
/** What a request reports when nothing answers; it names this platform's start script. */
export const unreachableText = (): string => platformTexts().unreachable;

export type { HttpMethod } from "./contract";

/** A failed exchange with the control plane; `status` is 0 when nothing answered. */
export class ApiError extends Error {
  readonly status: number;
  readonly detail: unknown;

  constructor(status: number, detail: unknown) {
    super(typeof detail === "string" ? detail : compactJson(detail));
    this.name = "ApiError";
    this.status = status;
    this.detail = detail;
  }
}

function compactJson(value: unknown): string {
  return JSON.stringify(value) ?? "null";
}

let cachedToken = "";
let target = "";

let tokenOnItsWay: Promise<string> | null = null;

/** Why a token that holds a byte-order mark or a NUL cannot be used; it names the file to look at. */
export function badTokenText(): string {
  return (
    `The API token in ${platformTexts().tokenFile} holds a byte-order mark or a NUL character, ` +
    "so the control plane cannot recognise it — restart the ZUL control plane to write it again."
  );
}

/**
 * The local API token, asked of the shell once and kept; an empty answer is not kept, so the next
 * call asks again. Calls that start while the shell is being asked share its one answer. White
 * space around the token (a line break a file ended with) is not part of it; a BOM or NUL inside it
 * rejects with a text naming the token file, since no server would accept it.
 */
export function apiToken(): Promise<string> {
  if (cachedToken) return Promise.resolve(cachedToken);
  tokenOnItsWay ??= invoke<unknown>("local_token")
    .then((answer) => {
      const stored = typeof answer === "string" ? answer : "";
      // A plain text, as the shell's own failures are.
      if (/[\uFEFF\0]/.test(stored)) return Promise.reject(badTokenText());
      const fetched = stored.trim();
      if (fetched) cachedToken = fetched;
      return fetched;
    })
    .finally(() => {
      tokenOnItsWay = null;
    });
  return tokenOnItsWay;
}

/**
 * Forgets the held token when it is still `refused`, so the next call asks the shell again (the
 * control plane writes a new one when it starts). Answers whether the shell now gives another one.
 */
export async function renewToken(refused: string): Promise<boolean> {
  if (cachedToken === refused) cachedToken = "";
  const fresh = await apiToken().catch(() => "");
  return fresh !== "" && fresh !== refused;
}

const targetListeners = new Set<(name: string) => void>();
let refusedTargetListener: ((name: string) => void) | null = null;

/** The computer actions run on; empty for the control plane's own. Only the live status calls this. */
export function setRequestTarget(name: string): void {
  if (name === target) return;
  target = name;
  for (const listener of [...targetListeners]) listener(name);
}

/** The computer requests are sent for now; empty for the control plane's own. */
export function requestTarget(): string {
  return target;
}

/** Calls `listener` with the new name whenever the acting computer changes; answers the unsubscribe. */
export function onTargetChange(listener: (name: string) => void): () => void {
  targetListeners.add(listener);
  return () => void targetListeners.delete(listener);
}

/**
 * Tells the live status that a request sent for a computer was refused with 409 (the control
 * plane's answer to a target it does not know), so it can check whether that computer is gone.
 */
export function onTargetRefused(listener: ((name: string) => void) | null): void {
  refusedTargetListener = listener;
}

/**
 * A request is given up only when nothing at all comes back for this long: the guard against a
 * connection that never answers. A slow answer (a large diff, a long folder listing, a big
 * download) is waited for; whether the control plane is running is the live status's to say.
 */
export const NO_ANSWER_LIMIT_MS = 300_000;
/** The live status's own small reads: a control plane that cannot answer these in time is not working. */
export const STATUS_READ_LIMIT_MS = 10_000;

/** What a request says when it was given up for taking too long; the control plane may still be at it. */
export const tookTooLongText = (limitMs: number): string =>
  `The ZUL control plane took too long to answer (over ${Math.round(limitMs / 60_000) || 1} minutes); ` +
  "it may still be working on it — try again later.";

/** Why a request was given up before its answer came. */
type GivenUp = "too long" | "gone";

const pending = new Set<AbortController>();

/**
 * Gives up every request still waiting: the live status calls this when it finds the control plane
 * gone, so nothing waits on a connection that will not answer. They fail with the unreachable text.
 */
export function giveUpPendingRequests(): void {
  for (const controller of [...pending]) controller.abort("gone" satisfies GivenUp);
}

function decodeBody(text: string): unknown {
  if (text === "") return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

interface Outgoing {
  json?: unknown;
  raw?: Blob;
  rawType?: string;
  /** Images, and the check whether the acting computer still exists, go without the target header. */
  withTarget: boolean;
  /** How long the exchange may wait with nothing coming back. */
  timeLimitMs: number;
}

/**
 * Given to a body reader: call `alive` whenever part of the answer arrives, which restarts the
 * exchange's time limit (a long download keeps going as long as bytes come).
 */
type BodyReader<B> = (response: Response, alive: () => void, signal: AbortSignal) => Promise<B>;

/**
 * One HTTP exchange, its body read with `readBody`, given up when nothing comes back within the
 * time limit. A 401 makes the token be asked for again, and the request is sent once more when
 * the shell has a new one.
 */
async function exchange<B>(
  method: HttpMethod,
  path: string,
  outgoing: Outgoing,
  readBody: BodyReader<B>,
): Promise<{ response: Response; body: B }> {
  for (let attempt = 0; ; attempt += 1) {
    const token = await apiToken();
    const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
    const sentFor = outgoing.withTarget ? target : "";
    if (sentFor) headers["X-ZUL-Target"] = targetHeaderValue(sentFor);
    let body: BodyInit | undefined;
    if (outgoing.raw !== undefined) {
      headers["Content-Type"] = outgoing.rawType || "application/octet-stream";
      body = outgoing.raw;
    } else if (outgoing.json !== undefined) {
      headers["Content-Type"] = "application/json";
      body = JSON.stringify(outgoing.json);
    }
    const giveUp = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const alive = (): void => {
      clearTimeout(timer);
      timer = setTimeout(() => giveUp.abort("too long" satisfies GivenUp), outgoing.timeLimitMs);
    };
    alive();
    pending.add(giveUp);
    let response: Response;
    let read: B;
    try {
      response = await fetch(BASE_URL + path, { method, headers, body, signal: giveUp.signal });
      alive();
      read = await readBody(response, alive, giveUp.signal);
    } catch {
      if (giveUp.signal.reason === "too long") throw new ApiError(0, tookTooLongText(outgoing.timeLimitMs));
      // Refused, broken while the answer was read, or given up with the control plane gone.
      throw new ApiError(0, unreachableText());
    } finally {
      clearTimeout(timer);
      pending.delete(giveUp);
    }
    if (response.status === 401 && attempt === 0 && (await renewToken(token))) continue;
    if (response.status === 409 && sentFor) refusedTargetListener?.(sentFor);
    return { response, body: read };
  }
}

/**
 * The error of a refused file the shell fetched for the page (`body` as the control plane sent
 * it), told like a refusal of the page's own request, a 409 for a computer that is gone included.
 */
export function refusedFileError(status: number, body: string, sentFor: string): ApiError {
  if (status === 409 && sentFor) refusedTargetListener?.(sentFor);
  return failureOf(status, decodeBody(body));
}

function failureOf(status: number, decoded: unknown): ApiError {
  const detail = isPlainObject(decoded) && decoded["detail"] != null ? decoded["detail"] : decoded;
  return new ApiError(status, detail);
}

/** Empty text goes in a body as null: the control plane then uses its own default. */
export const emptyAsDefault = (value: string): string | null => (value === "" ? null : value);

/**
 * One HTTP exchange with the control plane. Pass a JSON body (null included) or a raw body
 * (audio uploads), never both. Resolves with the decoded answer: JSON, plain text, or null.
 * Views that read records use `requestAs`, which checks them.
 */
export async function request<T = unknown>(
  method: HttpMethod,
  path: string,
  json?: unknown,
  raw?: Blob,
  rawType?: string,
): Promise<T> {
  const outgoing = { json, raw, rawType, withTarget: true, timeLimitMs: NO_ANSWER_LIMIT_MS };
  const { response, body } = await exchange(method, path, outgoing, (r) => r.text());
  const decoded = decodeBody(body);
  if (!response.ok) throw failureOf(response.status, decoded);
  return decoded as T;
}

export const notJsonText = (method: HttpMethod, path: string): string =>
  `The control plane answered ${method} ${path} with something that is not JSON.`;
export const misfitText = (method: HttpMethod, path: string): string =>
  `The control plane answered ${method} ${path} with an answer of an unexpected shape.`;

/**
 * A request whose answer must be JSON that fits `schema` (see `client/records.ts`). Records that do
 * not fit are dropped or given defaults and counted; an answer that is not JSON, or whose outer shape
 * does not fit at all, fails with an `ApiError` of the answer's status.
 */
export async function requestAs<T>(
  schema: Schema<T>,
  method: HttpMethod,
  path: string,
  json?: unknown,
  options: { timeLimitMs?: number; withTarget?: boolean } = {},
): Promise<T> {
  const timeLimitMs = options.timeLimitMs ?? NO_ANSWER_LIMIT_MS;
  const withTarget = options.withTarget ?? true;
  const { response, body } = await exchange(method, path, { json, withTarget, timeLimitMs }, (r) => r.text());
  if (!response.ok) throw failureOf(response.status, decodeBody(body));
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    throw new ApiError(response.status, notJsonText(method, path));
  }
  const checked = check(schema, parsed, pathName(path));
  if (checked === MISFIT) throw new ApiError(response.status, misfitText(method, path));
  return checked;
}

/**
 * The page's one door to the control plane: reads the checked answer of an endpoint of the wire
 * contract (`client/contract.ts`), as `requestAs` does for its schema.
 */
export function ask<T>(
  call: Reading<T>,
  json?: unknown,
  options?: { timeLimitMs?: number; withTarget?: boolean },
): Promise<T> {
  return requestAs(call.answer, call.method, call.path, json, options);
}

/**
 * One of the live status's own small reads. These are what decide whether the control plane is
 * working, so they are given up soon: a control plane that cannot answer them in time is not.
 */
export function statusRead<T>(call: Reading<T>, withTarget = true): Promise<T> {
  return ask(call, undefined, { timeLimitMs: STATUS_READ_LIMIT_MS, withTarget });
}

/** Sends to an endpoint of the wire contract and leaves its answer unchecked (as `request` does). */
export function tell(call: Call<unknown>, json?: unknown, raw?: Blob, rawType?: string): Promise<unknown> {
  return request(call.method, call.path, json, raw, rawType);
}

/** The name drops are counted under: the path without its query, ids and all. */
function pathName(path: string): string {
  return path.split("?")[0] ?? path;
}

/** An image from the control plane as a page-local object URL (the caller revokes it). */
export async function fetchImage(path: string): Promise<string> {
  const { response, body } = await exchange("GET", path, { withTarget: false, timeLimitMs: NO_ANSWER_LIMIT_MS }, (r) =>
    r.blob(),
  );
  if (!response.ok) throw new ApiError(response.status, "image unavailable");
  return URL.createObjectURL(body);
}

/** How much of a file has arrived; `total` is null when the control plane did not say. */
export interface FileProgress {
  received: number;
  total: number | null;
}

/**
 * A file's bytes from the control plane (a copy the user saves), with the token and, like every
 * other request, the target header. `onProgress` hears of every part as it arrives; a download is
 * given up only when no part arrives for the time limit, however long the whole takes. A failed
 * answer carries the server's detail.
 */
export async function fetchFile(path: string, onProgress?: (progress: FileProgress) => void): Promise<Blob> {
  const outgoing = { withTarget: true, timeLimitMs: NO_ANSWER_LIMIT_MS };
  const { response, body } = await exchange<Blob | string>("GET", path, outgoing, (r, alive, signal) =>
    r.ok ? readParts(r, alive, signal, onProgress) : r.text(),
  );
  if (!response.ok) throw failureOf(response.status, decodeBody(typeof body === "string" ? body : ""));
  return body as Blob;
}

async function readParts(
  response: Response,
  alive: () => void,
  signal: AbortSignal,
  onProgress?: (progress: FileProgress) => void,
): Promise<Blob> {
  const type = response.headers.get("Content-Type") ?? "";
  const length = Number(response.headers.get("Content-Length"));
  const total = response.headers.has("Content-Length") && Number.isFinite(length) ? length : null;
  const reader = response.body?.getReader();
  if (!reader) return response.blob();
  const parts: BlobPart[] = [];
  let received = 0;
  // Given up, the download stops at once and what came is dropped.
  const stop = (): void => void reader.cancel().catch(ignore);
  signal.addEventListener("abort", stop);
  onProgress?.({ received, total });
  for (;;) {
    const { done, value } = await reader.read();
    if (signal.aborted) throw new Error("download given up");
    if (done) break;
    alive();
    parts.push(value);
    received += value.byteLength;
    onProgress?.({ received, total });
  }
  signal.removeEventListener("abort", stop);
  return new Blob(parts, { type });
}

/** A screenshot by its file path on the control plane's machine (either kind of separator). */
export async function fetchScreenshot(filePath: string): Promise<string> {
  const baseName = filePath.split(/[\\/]/).pop() ?? "";
  return fetchImage(endpoint("screenImage", { name: baseName }).path);
}

function plainText(value: unknown): string {
  if (value === null || value === undefined) return "null";
  if (typeof value === "string") return value;
  if (typeof value === "object") return compactJson(value);
  return String(value);
}

/** The reasons of a refusal by policy; null for every other failure. */
function refusalReasons(error: unknown): unknown[] | null {
  if (!(error instanceof ApiError) || !isPlainObject(error.detail)) return null;
  // Only a list of reasons is a refusal by policy; `reasons: null` is an ordinary error.
  const reasons = error.detail["reasons"];
  return Array.isArray(reasons) ? reasons : null;
}

/** The control plane got the request and its policy said no (as opposed to it never arriving). */
export function isPolicyRefusal(error: unknown): boolean {
  return refusalReasons(error) !== null;
}

/** Any caught error as one line of user text. */
export function errorText(error: unknown): string {
  if (!(error instanceof ApiError)) return typeof error === "string" ? error : String(error);
  const detail = error.detail;
  if (!isPlainObject(detail)) return plainText(detail);
  const reasons = refusalReasons(error);
  if (reasons) return "Denied by policy: " + reasons.map(plainText).join("; ");
  const main = detail["detail"] != null ? plainText(detail["detail"]) : compactJson(detail);
  const nextStep = detail["next_step"] != null ? plainText(detail["next_step"]) : "";
  return [main, nextStep].filter((piece) => piece !== "").join(" — ");
}

/** A picked file's bytes as base64 text, without the data-URL prefix. */
export function fileToBase64(file: Blob & { name?: string }): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === "string" ? reader.result : "";
      const comma = url.indexOf(",");
      resolve(comma < 0 ? "" : url.slice(comma + 1));
    };
    reader.onerror = () => reject(new Error("could not read " + (file.name ?? "the file")));
    reader.readAsDataURL(file);
  });
}

/** Test seam: forgets the token and target so each test starts like a fresh page. */
export function resetClientForTests(): void {
  cachedToken = "";
  tokenOnItsWay = null;
  target = "";
}
