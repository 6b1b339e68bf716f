import { invoke } from "./shell";
import { targetHeaderValue } from "./target-header";

export const BASE_URL = "http://127.0.0.1:8765";
export const UNREACHABLE_TEXT = "ZUL control plane is not running (start .tools\\start-zul.ps1)";

export type HttpMethod = "GET" | "POST" | "PUT" | "DELETE";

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

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

let cachedToken = "";
let target = "";

let tokenOnItsWay: Promise<string> | null = null;

/**
 * The local API token, asked of the shell once and kept; an empty answer is not kept, so the next
 * call asks again. Calls that start while the shell is being asked share its one answer.
 */
export function apiToken(): Promise<string> {
  if (cachedToken) return Promise.resolve(cachedToken);
  tokenOnItsWay ??= invoke<unknown>("local_token")
    .then((answer) => {
      const fetched = typeof answer === "string" ? answer : "";
      if (fetched) cachedToken = fetched;
      return fetched;
    })
    .finally(() => {
      tokenOnItsWay = null;
    });
  return tokenOnItsWay;
}

/** The computer actions run on; empty for the control plane's own. Only `setTarget` calls this. */
export function setRequestTarget(name: string): void {
  target = name;
}

function decodeBody(text: string): unknown {
  if (text === "") return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

/**
 * One HTTP exchange with the control plane. Pass a JSON body (null included) or a raw body
 * (audio uploads), never both. Resolves with the decoded answer: JSON, plain text, or null.
 */
export async function request<T = unknown>(
  method: HttpMethod,
  path: string,
  json?: unknown,
  raw?: Blob,
  rawType?: string,
): Promise<T> {
  const headers: Record<string, string> = { Authorization: `Bearer ${await apiToken()}` };
  if (target) headers["X-ZUL-Target"] = targetHeaderValue(target);
  let body: BodyInit | undefined;
  if (raw !== undefined) {
    headers["Content-Type"] = rawType || "application/octet-stream";
    body = raw;
  } else if (json !== undefined) {
    headers["Content-Type"] = "application/json";
    body = JSON.stringify(json);
  }
  let response: Response;
  try {
    response = await fetch(BASE_URL + path, { method, headers, body });
  } catch {
    throw new ApiError(0, UNREACHABLE_TEXT);
  }
  let decoded: unknown;
  try {
    decoded = decodeBody(await response.text());
  } catch {
    // The connection broke while the answer was read: as good as no answer.
    throw new ApiError(0, UNREACHABLE_TEXT);
  }
  if (!response.ok) {
    const detail = isRecord(decoded) && decoded["detail"] != null ? decoded["detail"] : decoded;
    throw new ApiError(response.status, detail);
  }
  return decoded as T;
}

/** An image from the control plane as a page-local object URL (the caller revokes it). */
export async function fetchImage(path: string): Promise<string> {
  const response = await fetch(BASE_URL + path, { headers: { Authorization: `Bearer ${await apiToken()}` } });
  if (!response.ok) throw new ApiError(response.status, "image unavailable");
  return URL.createObjectURL(await response.blob());
}

/**
 * A file's bytes from the control plane (a copy the user saves), with the token and, like every
 * other request, the target header. A failed answer carries the server's detail.
 */
export async function fetchFile(path: string): Promise<Blob> {
  const headers: Record<string, string> = { Authorization: `Bearer ${await apiToken()}` };
  if (target) headers["X-ZUL-Target"] = targetHeaderValue(target);
  let response: Response;
  try {
    response = await fetch(BASE_URL + path, { headers });
  } catch {
    throw new ApiError(0, UNREACHABLE_TEXT);
  }
  if (!response.ok) {
    const decoded = decodeBody(await response.text().catch(() => ""));
    throw new ApiError(response.status, isRecord(decoded) && decoded["detail"] != null ? decoded["detail"] : decoded);
  }
  return response.blob();
}

/** A screenshot by its file path on the control plane's machine (either kind of separator). */
export function fetchScreenshot(filePath: string): Promise<string> {
  const baseName = filePath.split(/[\\/]/).pop() ?? "";
  return fetchImage("/api/screen/" + baseName);
}

/** The page's one door to the control plane. */
export const ControlPlaneClient = { request, fetchImage, fetchScreenshot };

function plainText(value: unknown): string {
  if (value === null || value === undefined) return "null";
  if (typeof value === "string") return value;
  if (typeof value === "object") return compactJson(value);
  return String(value);
}

/** Any caught error as one line of user text. */
export function errorText(error: unknown): string {
  if (!(error instanceof ApiError)) return typeof error === "string" ? error : String(error);
  const detail = error.detail;
  if (!isRecord(detail)) return plainText(detail);
  if ("reasons" in detail) {
    const reasons = Array.isArray(detail["reasons"]) ? detail["reasons"] : [];
    return "Denied by policy: " + reasons.map(plainText).join("; ");
  }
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
