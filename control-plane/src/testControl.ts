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

/** An injected failure or delay for requests to one path. */
export interface Fault {
  method: string | null;
  path: string;
  status: number | null;
  body: unknown;
  delay_ms: number;
  /** How many more requests it applies to; null = until cleared. */
  times: number | null;
}

/** What test control reaches in the server beyond the world. */
export interface ServerControls {
  seen: SeenRequest[];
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
    server.seen.length = 0;
    return ok;
  });
  test.get("/_test/requests", () => server.seen);
  test.delete("/_test/requests", () => {
    server.seen.length = 0;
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
    let record = sim.events.emit(type, payload as Record<string, unknown>, sim.clock.now());
    for (let i = 1; i < count; i++) record = sim.events.emit(type, payload as Record<string, unknown>, sim.clock.now());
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
