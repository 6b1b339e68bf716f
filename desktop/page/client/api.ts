import { invoke } from "./shell";

export const BASE_URL = "http://127.0.0.1:8765";
export const UNREACHABLE_TEXT = "ZUL control plane is not running (start .tools\\start-zul.ps1)";

/** A failed exchange with the control plane; status 0 when nothing answered. */
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly detail: unknown,
    message: string,
  ) {
    super(message);
    this.name = "ApiError";
  }
}

let token: string | null = null;

async function bearer(): Promise<string> {
  if (token) return token;
  const fetched = await invoke<string>("local_token");
  if (fetched) token = fetched;
  return fetched;
}

/** One HTTP exchange with the control plane, with the bearer token. */
export async function request<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
  const headers: Record<string, string> = { Authorization: `Bearer ${await bearer()}` };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  let response: Response;
  try {
    response = await fetch(BASE_URL + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch {
    throw new ApiError(0, null, UNREACHABLE_TEXT);
  }
  const text = await response.text();
  let value: unknown = text;
  if (text && (response.headers.get("content-type") ?? "").includes("json")) value = JSON.parse(text);
  if (!response.ok) {
    const detail = (value as { detail?: unknown } | null)?.detail ?? value;
    throw new ApiError(response.status, detail, typeof detail === "string" ? detail : `HTTP ${response.status}`);
  }
  return (text ? value : null) as T;
}
