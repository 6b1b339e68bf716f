import type { IncomingMessage, ServerResponse } from "node:http";

/** An error answered in one of the control plane's two error shapes. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly detail: string | { detail?: string; next_step?: string; reasons?: string[] },
  ) {
    super(typeof detail === "string" ? detail : (detail.detail ?? `HTTP ${status}`));
  }
}

export interface RequestContext {
  req: IncomingMessage;
  res: ServerResponse;
  url: URL;
  params: Record<string, string>;
  /** The device named by X-ZUL-Target, or null for this computer. */
  target: string | null;
  /** The decoded JSON body (null when there was none, or when the body is raw bytes). */
  body: unknown;
  /** The body as it arrived. */
  raw: Buffer;
}

export type Handler = (ctx: RequestContext) => unknown;

interface Route {
  method: string;
  parts: string[];
  handler: Handler;
}

/** Path patterns use `:name` for one segment; segments are compared after decoding. */
export class Router {
  private readonly routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler): this {
    this.routes.push({ method, parts: pattern.split("/").filter(Boolean), handler });
    return this;
  }

  get(pattern: string, handler: Handler): this {
    return this.add("GET", pattern, handler);
  }

  post(pattern: string, handler: Handler): this {
    return this.add("POST", pattern, handler);
  }

  put(pattern: string, handler: Handler): this {
    return this.add("PUT", pattern, handler);
  }

  delete(pattern: string, handler: Handler): this {
    return this.add("DELETE", pattern, handler);
  }

  /** Every method and pattern known, for checks that walk the whole interface. */
  list(): { method: string; pattern: string }[] {
    return this.routes.map((route) => ({ method: route.method, pattern: "/" + route.parts.join("/") }));
  }

  /** Finds the handler for a method and path; `allowed` lists the methods the path knows. */
  match(
    method: string,
    pathname: string,
  ): { handler: Handler; params: Record<string, string> } | { allowed: string[] } {
    const segments = pathname.split("/").filter(Boolean);
    const allowed: string[] = [];
    for (const route of this.routes) {
      const params = matchParts(route.parts, segments);
      if (!params) continue;
      if (route.method === method) return { handler: route.handler, params };
      allowed.push(route.method);
    }
    return { allowed };
  }
}

function matchParts(parts: string[], segments: string[]): Record<string, string> | null {
  if (parts.length !== segments.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i] as string;
    let segment: string;
    try {
      segment = decodeURIComponent(segments[i] as string);
    } catch {
      return null;
    }
    if (part.startsWith(":")) params[part.slice(1)] = segment;
    else if (part !== segment) return null;
  }
  return params;
}

export const JSON_LIMIT = 1024 * 1024;
/** Documents and recorded audio may be larger than ordinary JSON bodies. */
export const UPLOAD_LIMIT = 25 * 1024 * 1024;

/** No body the panel sends nests deeper; a deeper one is refused before it is parsed. */
export const JSON_DEPTH_LIMIT = 100;

/**
 * How deeply the JSON text nests arrays and objects, scanning no further than one level past
 * `limit`. Brackets inside strings do not count. Parsing a megabyte of "[[[[…" would build half a
 * million arrays; this finds it in one pass over the bytes, allocating nothing.
 */
export function jsonDepth(raw: Buffer, limit = JSON_DEPTH_LIMIT): number {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < raw.length; i++) {
    const byte = raw[i];
    if (inString) {
      if (byte === 0x5c)
        i++; // a backslash escapes the next byte
      else if (byte === 0x22) inString = false;
    } else if (byte === 0x22) inString = true;
    else if (byte === 0x5b || byte === 0x7b) {
      depth++;
      if (depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (byte === 0x5d || byte === 0x7d) depth--;
  }
  return deepest;
}

/** Decodes a JSON body; an empty body reads as null. */
export function parseJson(raw: Buffer): unknown {
  if (raw.length === 0) return null;
  if (jsonDepth(raw) > JSON_DEPTH_LIMIT)
    throw new HttpError(400, `request body nests deeper than ${JSON_DEPTH_LIMIT} levels`);
  try {
    return JSON.parse(raw.toString("utf8")) as unknown;
  } catch {
    throw new HttpError(400, "request body is not valid JSON");
  }
}

/** Reads a JSON body within `limit` bytes; an empty body reads as null. */
export async function readJson(req: IncomingMessage, limit = JSON_LIMIT): Promise<unknown> {
  return parseJson(await readBody(req, limit));
}

export async function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  const declared = Number(req.headers["content-length"] ?? "0");
  if (declared > limit) throw new HttpError(413, `request body is larger than ${limit} bytes`);
  // Most requests (every GET) carry no body; skip the stream machinery for them.
  if (req.headers["content-length"] === undefined && req.headers["transfer-encoding"] === undefined)
    return Buffer.alloc(0);
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > limit) throw new HttpError(413, `request body is larger than ${limit} bytes`);
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

export function sendJson(res: ServerResponse, status: number, value: unknown): void {
  const body = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

/** A raw text answer with its own content type. */
export function sendText(res: ServerResponse, status: number, text: string, contentType: string): void {
  res.writeHead(status, { "Content-Type": contentType, "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

export type Json = Record<string, unknown>;

/** The body as an object; an absent body counts as an empty one. */
export function objectBody(body: unknown): Json {
  if (body === null || body === undefined) return {};
  if (typeof body !== "object" || Array.isArray(body)) throw new HttpError(422, "request body must be a JSON object");
  return body as Json;
}

/** A required text member. */
export function text(body: Json, key: string): string {
  const value = body[key];
  if (typeof value !== "string") throw new HttpError(422, `${key} must be a text`);
  return value;
}

/** A required text member that is not empty after trimming. */
export function nonEmptyText(body: Json, key: string): string {
  const value = text(body, key);
  if (!value.trim()) throw new HttpError(422, `${key} must not be empty`);
  return value;
}

/** An optional text member: absent and null read as `fallback`. */
export function optionalText<T extends string | null>(body: Json, key: string, fallback: T): string | T {
  const value = body[key];
  if (value === undefined || value === null) return fallback;
  if (typeof value !== "string") throw new HttpError(422, `${key} must be a text`);
  return value;
}

/** An optional flag: absent and null read as `fallback`. */
export function optionalFlag(body: Json, key: string, fallback = false): boolean {
  const value = body[key];
  if (value === undefined || value === null) return fallback;
  if (typeof value !== "boolean") throw new HttpError(422, `${key} must be true or false`);
  return value;
}

/** A required flag. */
export function flag(body: Json, key: string): boolean {
  if (typeof body[key] !== "boolean") throw new HttpError(422, `${key} must be true or false`);
  return body[key];
}

/** An optional finite number: absent and null read as `fallback`. */
export function optionalNumber(body: Json, key: string, fallback: number): number {
  const value = body[key];
  if (value === undefined || value === null) return fallback;
  if (typeof value !== "number" || !Number.isFinite(value)) throw new HttpError(422, `${key} must be a number`);
  return value;
}

/** An optional list of texts: absent reads as `fallback`, null stays null. */
export function optionalTextList(body: Json, key: string, fallback: string[] | null): string[] | null {
  const value = body[key];
  if (value === undefined) return fallback;
  if (value === null) return null;
  if (!Array.isArray(value) || value.some((item) => typeof item !== "string"))
    throw new HttpError(422, `${key} must be a list of texts`);
  return value as string[];
}

/** A query member as a number, `fallback` when absent. */
export function queryNumber(url: URL, key: string, fallback: number): number {
  const raw = url.searchParams.get(key);
  if (raw === null || raw === "") return fallback;
  const value = Number(raw);
  if (!Number.isFinite(value)) throw new HttpError(422, `${key} must be a number`);
  return value;
}

export function queryFlag(url: URL, key: string): boolean {
  return url.searchParams.get(key) === "true";
}

export function notFound(what: string): HttpError {
  return new HttpError(404, `${what} not found`);
}
