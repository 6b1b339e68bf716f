import { HttpError, objectBody, optionalNumber, optionalText, text, type Router } from "./http.js";
import type { Sim } from "./routes/context.js";
import { IDLE_TIMEOUT } from "./world/remote.js";

/** One request as the test-control log shows it. */
export interface SeenRequest {
  method: string;
  path: string;
  query: string;
  origin: string | null;
  authorised: boolean;
  target: string | null;
  body: unknown;
}

/**
 * The requests test control shows, newest last. Bounded twice, so that no load can grow it: at most
 * `limit` requests, and at most `bodyBudget` bytes of bodies, kept as the bytes that came (a parsed
 * body, deeply nested, can take many times its size). Bodies are parsed only when the log is read.
 */
export class RequestLog {
  private readonly entries: { request: SeenRequest; raw: string | null; bytes: number }[] = [];
  private bodyBytes = 0;

  constructor(
    private readonly limit = 2000,
    private readonly bodyBudget = 8 * 1024 * 1024,
  ) {}

  /** Logs a request without its body; the answer sets the body once it has been read. */
  add(request: Omit<SeenRequest, "body">): (json: Buffer | null) => void {
    const entry = { request: { ...request, body: null }, raw: null as string | null, bytes: 0 };
    this.entries.push(entry);
    this.trim();
    return (json) => {
      // A body larger than the whole budget is not kept; its request still is.
      if (!json || !json.length || json.length > this.bodyBudget || !this.entries.includes(entry)) return;
      entry.raw = json.toString("utf8");
      entry.bytes = json.length;
      this.bodyBytes += json.length;
      this.trim();
    };
  }

  /**
   * The logged requests, oldest first, bodies parsed (null when none was kept or it was not JSON).
   * A body nested too deeply to be written out again as JSON comes back as the text that came.
   */
  list(): SeenRequest[] {
    return this.entries.map(({ request, raw }) => ({ ...request, body: raw === null ? null : parseOrNull(raw) }));
  }

  clear(): void {
    this.entries.length = 0;
    this.bodyBytes = 0;
  }

  /** Bytes of bodies held now (for tests and the benchmark). */
  get heldBodyBytes(): number {
    return this.bodyBytes;
  }

  get size(): number {
    return this.entries.length;
  }

  private trim(): void {
    while (this.entries.length > this.limit || this.bodyBytes > this.bodyBudget) {
      const dropped = this.entries.shift();
      if (!dropped) break;
      this.bodyBytes -= dropped.bytes;
    }
  }
}

function parseOrNull(raw: string): unknown {
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw) as unknown;
  } catch {
    return null;
  }
  try {
    JSON.stringify(parsed);
    return parsed;
  } catch {
    return raw;
  }
}

/** An injected failure or delay for requests to one path. */
export interface Fault {
  method: string | null;
  path: string;
  status: number | null;
  body: unknown;
  /** A raw answer sent as it is (an HTML error page, say) instead of `body` as JSON. */
  text: string | null;
  /** The raw answer's content type. */
  content_type: string;
  delay_ms: number;
  /** How many more requests it applies to; null = until cleared. */
  times: number | null;
}

/** What test control reaches in the server beyond the world. */
export interface ServerControls {
  seen: RequestLog;
  faults: Fault[];
  dropStreams(): void;
  outage(durationMs: number): void;
}

/** The fault that applies to a request, counting it down; null when none does. */
export function takeFault(faults: Fault[], method: string, pathname: string): Fault | null {
  const index = faults.findIndex((f) => f.path === pathname && (f.method === null || f.method === method));
  if (index < 0) return null;
  const fault = faults[index] as Fault;
  if (fault.times !== null && --fault.times <= 0) faults.splice(index, 1);
  return fault;
}

/** The `/_test/` interface: only registered when the simulator runs with `--test-control`. */
export function testRoutes(test: Router, sim: Sim, server: ServerControls): void {
  const ok = { ok: true };

  test.post("/_test/reset", () => {
    sim.world.reset();
    sim.agent.forgetQueued();
    server.faults.length = 0;
    server.seen.clear();
    return ok;
  });
  test.get("/_test/requests", () => server.seen.list());
  test.delete("/_test/requests", () => {
    server.seen.clear();
    return ok;
  });
  test.post("/_test/emit", ({ body }) => {
    const fields = objectBody(body);
    const payload = fields["payload"] ?? {};
    if (typeof payload !== "object" || payload === null || Array.isArray(payload))
      throw new HttpError(422, "payload must be a JSON object");
    // `count` emits a burst of identical records (for load tests); the answer is the last one.
    const count = optionalNumber(fields, "count", 1);
    if (!Number.isInteger(count) || count < 1 || count > 100_000)
      throw new HttpError(422, "count must be a whole number from 1 to 100000");
    const type = text(fields, "type");
    // A test may give the time, even one no clock shows (a hostile record).
    const ts = fields["ts"] === undefined ? sim.clock.now() : optionalNumber(fields, "ts", 0);
    let record = sim.events.emit(type, payload as Record<string, unknown>, ts);
    for (let i = 1; i < count; i++) record = sim.events.emit(type, payload as Record<string, unknown>, ts);
    return record;
  });
  test.get("/_test/world", () => sim.world.data);
  test.put("/_test/world/:collection", ({ params, body }) => {
    sim.world.replace(params["collection"] as string, body);
    return ok;
  });
  test.post("/_test/faults", ({ body }) => {
    const fields = objectBody(body);
    const status =
      fields["status"] === undefined || fields["status"] === null ? null : optionalNumber(fields, "status", 0);
    if (status !== null && (!Number.isInteger(status) || status < 100 || status > 599))
      throw new HttpError(422, "status must be an HTTP status");
    const times = fields["times"] === undefined || fields["times"] === null ? null : optionalNumber(fields, "times", 1);
    if (times !== null && (!Number.isInteger(times) || times < 1))
      throw new HttpError(422, "times must be a whole number above 0");
    const fault: Fault = {
      method: optionalText(fields, "method", null)?.toUpperCase() ?? null,
      path: text(fields, "path"),
      status,
      body: fields["body"] ?? { detail: "injected failure" },
      text: optionalText(fields, "text", null),
      content_type: optionalText(fields, "content_type", null) ?? "text/html; charset=utf-8",
      delay_ms: Math.max(0, optionalNumber(fields, "delay_ms", 0)),
      times,
    };
    server.faults.push(fault);
    return fault;
  });
  test.delete("/_test/faults", () => {
    server.faults.length = 0;
    return ok;
  });
  test.post("/_test/drop-streams", () => {
    server.dropStreams();
    return ok;
  });
  test.post("/_test/outage", ({ body, res }) => {
    const duration = optionalNumber(objectBody(body), "duration_ms", 1000);
    if (duration < 0 || duration > 600_000) throw new HttpError(422, "duration_ms must be between 0 and 600000");
    // The answer goes out first; only then do the connections close.
    res.once("finish", () => server.outage(duration));
    return ok;
  });
  test.post("/_test/remote-request", ({ body }) => {
    const fields = objectBody(body);
    return sim.remote.request({
      viewer_name: optionalText(fields, "viewer_name", null) ?? undefined,
      from_device_id: optionalText(fields, "from_device_id", null) ?? undefined,
      requested_mode: optionalText(fields, "requested_mode", null) ?? undefined,
      idle_timeout:
        fields["idle_timeout"] === undefined ? undefined : optionalNumber(fields, "idle_timeout", IDLE_TIMEOUT),
    });
  });
  test.post("/_test/advance", ({ body }) => {
    const seconds = optionalNumber(objectBody(body), "seconds", 0);
    if (seconds < 0) throw new HttpError(422, "seconds must not be negative");
    sim.clock.advance(seconds);
    sim.agent.startQueued();
    sim.schedules.sweep();
    sim.remote.sweep();
    return { ok: true, now: sim.clock.now() };
  });
}
