import http from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocketServer, type WebSocket } from "ws";
import { APP_ORIGINS, type Options } from "./options.js";
import { HttpError, Router, readJson, sendJson, type RequestContext } from "./http.js";
import { bearerToken, newToken, tokenMatches, writeTokenFile } from "./token.js";
import { EventLog, type EventRecord } from "./events.js";

/** How long a new event-stream client has to send its token message. */
const HANDSHAKE_TIMEOUT_MS = 5000;
/** WebSocket close code for a policy violation (wrong or late token, foreign origin). */
const POLICY_VIOLATION = 1008;

export interface SeenRequest {
  method: string;
  path: string;
  origin: string | null;
  authorised: boolean;
}

export interface Simulator {
  readonly url: string;
  readonly port: number;
  readonly token: string;
  readonly tokenFile: string;
  readonly events: EventLog;
  close(): Promise<void>;
}

export async function startSimulator(options: Options): Promise<Simulator> {
  const token = newToken();
  const origins = new Set<string>([...APP_ORIGINS, ...(options.testOrigin ? [options.testOrigin] : [])]);
  const events = new EventLog();
  const seen: SeenRequest[] = [];
  const startedAt = Date.now() / 1000;

  const api = new Router();
  api.get("/api/system/health", () => ({
    ok: true,
    status: "ok",
    version: "0.1.0-sim",
    uptime: Math.round(Date.now() / 1000 - startedAt),
  }));
  api.get("/api/events", ({ url }) => {
    const since = Number(url.searchParams.get("since") ?? "0");
    const limit = Number(url.searchParams.get("limit") ?? "100");
    if (!Number.isFinite(since) || !Number.isFinite(limit)) throw new HttpError(422, "since and limit must be numbers");
    return events.latest(since, limit);
  });

  const test = new Router();
  if (options.testControl) {
    test.get("/_test/requests", () => seen);
    test.post("/_test/emit", async ({ body }) => {
      const value = (await body()) as { type?: unknown; payload?: unknown } | null;
      if (!value || typeof value.type !== "string") throw new HttpError(422, "type must be a text");
      return events.emit(value.type, (value.payload ?? {}) as Record<string, unknown>);
    });
  }

  const server = http.createServer((req, res) => {
    void handle(req, res).catch((error: unknown) => {
      const status = error instanceof HttpError ? error.status : 500;
      const detail = error instanceof HttpError ? error.detail : "internal error in the simulator";
      if (!res.headersSent) sendJson(res, status, { detail });
      else res.destroy();
    });
  });

  async function handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const origin = typeof req.headers.origin === "string" ? req.headers.origin : null;
    if (origin && origins.has(origin)) {
      res.setHeader("Access-Control-Allow-Origin", origin);
      res.setHeader("Vary", "Origin");
    }
    if (req.method === "OPTIONS") {
      if (!origin || !origins.has(origin)) throw new HttpError(403, "origin not allowed");
      res.writeHead(204, {
        "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
        "Access-Control-Allow-Headers": "Authorization, Content-Type, X-ZUL-Target",
        "Access-Control-Max-Age": "600",
      });
      res.end();
      return;
    }
    const isApi = url.pathname.startsWith("/api/");
    const isTest = options.testControl && url.pathname.startsWith("/_test/");
    if (!isApi && !isTest) throw new HttpError(404, "not found");
    const authorised = tokenMatches(token, bearerToken(req.headers.authorization));
    if (isApi) seen.push({ method: req.method ?? "GET", path: url.pathname, origin, authorised });
    if (seen.length > 1000) seen.splice(0, seen.length - 1000);
    if (!authorised) throw new HttpError(401, "missing or wrong bearer token");

    const found = (isApi ? api : test).match(req.method ?? "GET", url.pathname);
    if ("allowed" in found) {
      if (found.allowed.length) throw new HttpError(405, "method not allowed");
      throw new HttpError(404, "not found");
    }
    const target = typeof req.headers["x-zul-target"] === "string" ? req.headers["x-zul-target"] : null;
    const ctx: RequestContext = { req, res, url, params: found.params, target, body: () => readJson(req) };
    const result = await found.handler(ctx);
    if (!res.headersSent) sendJson(res, 200, result ?? null);
  }

  const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 });
  server.on("upgrade", (req, socket, head) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const origin = req.headers.origin;
    if (url.pathname !== "/ws/events" || (origin !== undefined && !origins.has(origin))) {
      socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => followEvents(ws));
  });

  function followEvents(ws: WebSocket): void {
    const timer = setTimeout(() => ws.close(POLICY_VIOLATION, "token expected"), HANDSHAKE_TIMEOUT_MS);
    ws.once("message", (data) => {
      clearTimeout(timer);
      let hello: { token?: unknown; since?: unknown };
      try {
        hello = JSON.parse(String(data)) as typeof hello;
      } catch {
        ws.close(POLICY_VIOLATION, "bad handshake");
        return;
      }
      if (!tokenMatches(token, typeof hello.token === "string" ? hello.token : null)) {
        ws.close(POLICY_VIOLATION, "wrong token");
        return;
      }
      const since = typeof hello.since === "number" ? hello.since : 0;
      const send = (record: EventRecord): void => ws.send(JSON.stringify(record));
      for (const record of events.after(since)) send(record);
      const unsubscribe = events.subscribe(send);
      ws.on("close", unsubscribe);
    });
  }

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port, options.host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  // Only the process that holds the port may replace the token file.
  const tokenFile = await writeTokenFile(options.projectRoot, token);

  return {
    url: `http://${options.host}:${port}`,
    port,
    token,
    tokenFile,
    events,
    close: () =>
      new Promise<void>((resolve) => {
        for (const client of wss.clients) client.terminate();
        wss.close();
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
