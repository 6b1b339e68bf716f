import http from "node:http";
import type { AddressInfo } from "node:net";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import type { Options } from "./options.js";
import { APP_ORIGINS } from "./panel-constants.js";
import {
  HttpError,
  JSON_LIMIT,
  UPLOAD_LIMIT,
  Router,
  parseJson,
  readBody,
  sendJson,
  sendText,
  type RequestContext,
} from "./http.js";
import { bearerToken, newToken, tokenMatches, writeTokenFile } from "./token.js";
import { EventLog, type EventRecord } from "./events.js";
import { Clock } from "./clock.js";
import { Sandbox } from "./files.js";
import { decodeTargetHeader } from "./target.js";
import { networkInterfaces } from "node:os";
import { phoneAddress } from "./phone-address.js";
import { isLoopbackPeer, servedToOtherMachines } from "./peers.js";
import { World } from "./world/world.js";
import { Agent } from "./world/agent.js";
import { Captures } from "./world/captures.js";
import { CommandRouter } from "./world/commands.js";
import { Remote } from "./world/remote.js";
import { Schedules } from "./world/schedules.js";
import type { Sim } from "./routes/context.js";
import { systemRoutes } from "./routes/system.js";
import { workRoutes } from "./routes/work.js";
import { settingsRoutes } from "./routes/settings.js";
import { conversationRoutes } from "./routes/conversation.js";
import { toolRoutes } from "./routes/tools.js";
import { LINK_PREFIX, deviceRoutes } from "./routes/devices.js";
import { fileRoutes } from "./routes/files.js";
import { RequestLog, takeFault, testRoutes, type Fault } from "./testControl.js";
import { startDemo } from "./demo.js";

export type { SeenRequest } from "./testControl.js";

/** How long a new event-stream client has to send its token message. */
const HANDSHAKE_TIMEOUT_MS = 5000;
/** WebSocket close code for a policy violation (wrong or late token, foreign origin). */
const POLICY_VIOLATION = 1008;
/**
 * How much unsent stream data one client may have. A client that does not read would otherwise
 * make the simulator buffer every record for it without end; past this it is dropped at once (its
 * buffers go with it), and it reconnects and resumes after the last record it read.
 */
export const STREAM_BACKLOG_LIMIT = 1024 * 1024;
/** Paths whose bodies may be documents or recorded audio. */
const UPLOAD_PATHS = [/^\/api\/voice\/transcribe$/, /^\/api\/conversations\/[^/]+\/documents$/];
/** How often scheduled jobs and remote-session countdowns are looked at in real time. */
const SWEEP_MS = 1000;

export interface Simulator {
  readonly url: string;
  readonly port: number;
  readonly token: string;
  readonly tokenFile: string;
  readonly events: EventLog;
  readonly sim: Sim;
  /** What test control shows of the requests; null without `--test-control`, when nothing is kept. */
  readonly requestLog: RequestLog | null;
  /** The API's routes, for checks that walk the whole interface. */
  readonly api: Router;
  /** Resolves when the simulator was asked to stop (POST /api/system/quit). */
  readonly quitRequested: Promise<void>;
  close(): Promise<void>;
}

export async function startSimulator(options: Options): Promise<Simulator> {
  const token = newToken();
  const origins = new Set<string>([...APP_ORIGINS, ...(options.testOrigin ? [options.testOrigin] : [])]);
  const events = new EventLog();
  const clock = new Clock();
  const sandbox = await Sandbox.create();
  const world = new World(events, clock, sandbox.home);
  const agent = new Agent(world);
  const captures = new Captures(world);
  let requestQuit = (): void => undefined;
  const quitRequested = new Promise<void>((resolve) => (requestQuit = resolve));
  const sim: Sim = {
    world,
    agent,
    captures,
    commands: new CommandRouter(world, agent, captures),
    remote: new Remote(world),
    schedules: new Schedules(world, agent),
    sandbox,
    events,
    clock,
    startedAt: clock.now(),
    quit: () => requestQuit(),
    networkInterfaces,
  };
  // Only test control reads the request log, so without it nothing is kept.
  const seen = options.testControl ? new RequestLog() : null;
  const faults: Fault[] = [];

  const api = new Router();
  for (const area of [
    systemRoutes,
    workRoutes,
    settingsRoutes,
    conversationRoutes,
    toolRoutes,
    deviceRoutes,
    fileRoutes,
  ])
    area(api, sim);

  const test = new Router();
  if (seen) testRoutes(test, sim, { seen, faults, dropStreams: () => dropStreams(), outage: (ms) => outage(ms) });

  const onRequest = (req: http.IncomingMessage, res: http.ServerResponse): void => {
    void handle(req, res).catch((error: unknown) => {
      const status = error instanceof HttpError ? error.status : 500;
      const detail = error instanceof HttpError ? error.detail : "internal error in the simulator";
      if (!(error instanceof HttpError)) console.error(error);
      if (!res.headersSent) sendJson(res, status, { detail });
      else res.destroy();
    });
  };
  const server = http.createServer(onRequest);
  // The phone fetches its app from the address in the QR code: that one address is listened on
  // too, and what comes from another machine gets nothing but the single-use download link.
  const lan = options.host === "127.0.0.1" ? phoneAddress(sim.networkInterfaces()) : null;
  const phoneServer = lan ? http.createServer(onRequest) : null;

  async function handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    const url = URL.canParse(req.url ?? "/", "http://127.0.0.1") ? new URL(req.url ?? "/", "http://127.0.0.1") : null;
    if (!url) throw new HttpError(400, "request address is not valid");
    const method = req.method ?? "GET";
    if (!isLoopbackPeer(req.socket.remoteAddress) && !servedToOtherMachines(method, url.pathname))
      throw new HttpError(403, "Only the phone app's download link is served to other machines.");
    const origin = typeof req.headers.origin === "string" ? req.headers.origin : null;
    if (origin && origins.has(origin)) {
      res.setHeader("Access-Control-Allow-Origin", origin);
      res.setHeader("Access-Control-Expose-Headers", "Content-Disposition");
      res.setHeader("Vary", "Origin");
    }
    if (method === "OPTIONS") {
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
    // Single-use download links (the phone app): the address itself is the key, no token.
    const isLink = url.pathname.startsWith(LINK_PREFIX);
    if (!isApi && !isTest && !isLink) throw new HttpError(404, "not found");
    const authorised = tokenMatches(token, bearerToken(req.headers.authorization));
    // Decoded before anything else looks at it, so the log and every route see the plain name.
    const targetHeader = headerText(req.headers["x-zul-target"]);
    let target: string | null = null;
    let badTarget: unknown = null;
    try {
      target = decodeTargetHeader(targetHeader);
    } catch (error) {
      badTarget = error;
      target = targetHeader;
    }
    const logBody =
      isApi && seen
        ? seen.add({ method, path: url.pathname, query: url.search.slice(1), origin, authorised, target })
        : null;
    if (!authorised && !isLink) throw new HttpError(401, "missing or wrong bearer token");
    if (badTarget) throw badTarget;

    const upload = UPLOAD_PATHS.some((pattern) => pattern.test(url.pathname));
    // Test control may replace a collection with deliberately huge records.
    const raw = await readBody(req, upload || isTest ? UPLOAD_LIMIT : JSON_LIMIT);
    const isJson = !raw.length || /json/i.test(req.headers["content-type"] ?? "application/json");
    const body = isJson ? parseJson(raw) : null;
    logBody?.(isJson ? raw : null);

    if (isApi) {
      const fault = takeFault(faults, method, url.pathname);
      if (fault) {
        if (fault.delay_ms) await new Promise((resolve) => setTimeout(resolve, fault.delay_ms));
        if (fault.status !== null) {
          if (fault.text === null) sendJson(res, fault.status, fault.body);
          else sendText(res, fault.status, fault.text, fault.content_type);
          return;
        }
      }
      if (target) checkTarget(target);
    }

    const found = (isApi || isLink ? api : test).match(method, url.pathname);
    if ("allowed" in found) {
      if (found.allowed.length) throw new HttpError(405, "method not allowed");
      throw new HttpError(404, "not found");
    }
    const ctx: RequestContext = { req, res, url, params: found.params, target, body, raw };
    const result = await found.handler(ctx);
    if (!res.headersSent && !res.writableEnded) sendJson(res, 200, result ?? null);
  }

  /** Actions run on a paired computer; an unknown name or a phone cannot take them. */
  function checkTarget(name: string): void {
    const device = world.data.devices.find((d) => d.name === name);
    if (!device)
      throw new HttpError(409, {
        detail: `No paired computer is called ${name}.`,
        next_step: "Choose another computer in the devices sheet.",
      });
    if (device.device_type === "phone")
      throw new HttpError(409, {
        detail: `${name} is a phone; actions run on computers only.`,
        next_step: "Choose a computer in the devices sheet.",
      });
  }

  const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 });
  server.on("upgrade", (req: http.IncomingMessage, socket: Duplex, head: Buffer) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const origin = req.headers.origin;
    const refused = !isLoopbackPeer(req.socket.remoteAddress) || url.pathname !== "/ws/events";
    if (refused || (origin !== undefined && !origins.has(origin))) {
      socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => followEvents(ws));
  });

  function followEvents(ws: WebSocket): void {
    const timer = setTimeout(() => ws.close(POLICY_VIOLATION, "token expected"), HANDSHAKE_TIMEOUT_MS);
    ws.on("error", () => ws.terminate());
    ws.once("message", (data) => {
      clearTimeout(timer);
      let hello: { token?: unknown; since?: unknown };
      try {
        hello = JSON.parse(String(data)) as typeof hello;
      } catch {
        ws.close(POLICY_VIOLATION, "bad handshake");
        return;
      }
      if (!tokenMatches(token, typeof hello?.token === "string" ? hello.token : null)) {
        ws.close(POLICY_VIOLATION, "wrong token");
        return;
      }
      const since = typeof hello.since === "number" && Number.isFinite(hello.since) ? hello.since : 0;
      const send = (record: EventRecord): void => {
        if (ws.readyState !== ws.OPEN) return;
        // Closing politely would queue the close behind the backlog the client is not reading.
        if (ws.bufferedAmount > STREAM_BACKLOG_LIMIT) ws.terminate();
        else ws.send(events.bytesOf(record), { binary: false });
      };
      const unsubscribe = events.subscribe(send);
      ws.on("close", unsubscribe);
      for (const record of events.after(since)) send(record);
    });
  }

  function dropStreams(): void {
    for (const client of wss.clients) client.terminate();
  }

  const listen = (port: number): Promise<void> =>
    new Promise<void>((resolve, reject) => {
      server.once("error", reject);
      server.listen(port, options.host, () => {
        server.off("error", reject);
        resolve();
      });
    });

  /** Goes away after the current answer has gone out and comes back on the same port. */
  let comeBack: ReturnType<typeof setTimeout> | undefined;
  function outage(durationMs: number): void {
    server.close();
    server.closeAllConnections();
    dropStreams();
    // Not unref'd: the process must stay alive through the outage to come back.
    clearTimeout(comeBack);
    comeBack = setTimeout(() => void listen(port).catch((error: unknown) => console.error(error)), durationMs);
  }

  await listen(options.port).catch(async (error: unknown) => {
    await sandbox.remove();
    throw error;
  });
  const port = (server.address() as AddressInfo).port;
  if (phoneServer && lan) {
    await new Promise<void>((resolve) => {
      // Without it the panel still works; only a phone cannot fetch the app.
      phoneServer.once("error", (error) => {
        console.error(`the phone's address ${lan}:${port} cannot be listened on:`, error.message);
        resolve();
      });
      phoneServer.listen(port, lan, () => resolve());
    });
  }
  // Only the process that holds the port may replace the token file.
  const tokenFile = await writeTokenFile(options.projectRoot, token);

  const sweep = setInterval(() => {
    try {
      sim.agent.startQueued();
      sim.schedules.sweep();
      sim.remote.sweep();
    } catch (error) {
      // A world replaced by a test may hold anything; the next sweep tries again.
      console.error("sweep failed:", error);
    }
  }, SWEEP_MS);
  sweep.unref();
  const stopDemo = options.demo ? startDemo(sim) : () => undefined;

  return {
    url: `http://${options.host}:${port}`,
    port,
    token,
    tokenFile,
    events,
    sim,
    requestLog: seen,
    api,
    quitRequested,
    close: async () => {
      clearInterval(sweep);
      clearTimeout(comeBack);
      stopDemo();
      clock.cancelAll();
      dropStreams();
      wss.close();
      for (const open of [server, phoneServer]) {
        if (!open?.listening) continue;
        await new Promise<void>((resolve) => {
          open.close(() => resolve());
          open.closeAllConnections();
        });
      }
      await sandbox.remove();
    },
  };
}

function headerText(value: string | string[] | undefined): string | null {
  if (typeof value === "string") return value;
  return Array.isArray(value) ? (value[0] ?? null) : null;
}
