import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { SUCCESS_GLOW_MS, statusColour, type StatusColour } from "./status-colour";
import { STATUS_READ_LIMIT_MS, unreachableText, apiToken, resetClientForTests } from "./api";
import { GATHER_MS } from "./read";
import { CLOSE_RETRY_MS, OPEN_TIME_LIMIT_MS, PROBE_RETRY_MS, REFUSED_TOKEN_CLOSE } from "./event-stream";
import {
  dismissTargetNotice,
  LiveStatus,
  refreshDevices,
  refreshWork,
  resetLiveStatusForTests,
  setListening,
  setTarget,
  startEventStream,
} from "./live-status";
import {
  FakeWebSocket,
  installFakeBridge,
  installFakeControlPlane,
  installFakeWebSocket,
  respond,
  respondText,
  type FakeBridge,
  type SeenRequest,
  type FakeControlPlane,
} from "../testing/fakes";

const TASKS = "GET /api/tasks?active=false";
const APPROVALS = "GET /api/approvals";
const RUNS = "GET /api/claude/runs";
const DEVICES = "GET /api/devices";
const ENGINE = "GET /api/engine";
const PROBE = "GET /api/events?since=0&limit=1";

let bridge: FakeBridge;
let plane: FakeControlPlane;
let restoreSocket: () => void;

function serveWorld(probe: unknown[] = []): void {
  plane.on(TASKS, [{ id: "t1", title: "Draft", state: "COMPLETED", executor: "engine", updated_at: 1 }]);
  plane.on(APPROVALS, []);
  plane.on(RUNS, []);
  plane.on(DEVICES, [{ id: "d1", name: "this-pc", self: true }]);
  plane.on(ENGINE, { model: "llama3", model_reachable: true, paused: false });
  plane.on(PROBE, probe);
}

const count = (key: string): number => plane.seen(key).length;

/** Starts the stream and waits until its socket exists, opened, with the handshake sent. */
async function startStreaming(): Promise<FakeWebSocket> {
  startEventStream();
  await vi.waitFor(() => expect(FakeWebSocket.instances.length).toBeGreaterThan(0));
  const socket = FakeWebSocket.latest();
  socket.open();
  await vi.waitFor(() => expect(socket.sent).toHaveLength(1));
  return socket;
}

const handshake = (socket: FakeWebSocket): unknown => JSON.parse(socket.sent[0] ?? "null");

/** Lets every pending promise chain (the fake fetch is promise-only) run to its end. */
const settled = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

const record = (seq: number, type: string, payload: Record<string, unknown> = {}) => ({ seq, type, ts: 1, payload });

beforeEach(() => {
  resetClientForTests();
  resetLiveStatusForTests();
  bridge = installFakeBridge("tok");
  plane = installFakeControlPlane();
  restoreSocket = installFakeWebSocket();
});

afterEach(() => {
  vi.useRealTimers();
  restoreSocket();
  plane.restore();
  bridge.restore();
});

describe("start", () => {
  test("refreshes, probes, then hands the token and the newest seq to the stream", async () => {
    serveWorld([record(41, "task.created")]);
    const socket = await startStreaming();
    expect(socket.url).toBe("ws://127.0.0.1:8765/ws/events");
    expect(handshake(socket)).toEqual({ token: "tok", since: 41 });
    const snapshot = LiveStatus.snapshot;
    expect([snapshot.online, snapshot.error, snapshot.tasks.length]).toEqual([true, "", 1]);
    await vi.waitFor(() => expect(LiveStatus.snapshot.engine?.model).toBe("llama3"));
  });

  test("an empty probe leaves since at 0; a second start does nothing", async () => {
    serveWorld([]);
    const socket = await startStreaming();
    startEventStream();
    expect(handshake(socket)).toEqual({ token: "tok", since: 0 });
    expect(count(PROBE)).toBe(1);
  });

  test("a control plane that is down is reported and retried every 4 s until it answers", async () => {
    vi.useFakeTimers();
    serveWorld();
    plane.setDown(true);
    startEventStream();
    await vi.advanceTimersByTimeAsync(0);
    expect(LiveStatus.snapshot).toMatchObject({ online: false, error: unreachableText() });
    await vi.advanceTimersByTimeAsync(3999);
    expect(count(TASKS)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(count(TASKS)).toBe(2);
    plane.setDown(false);
    await vi.advanceTimersByTimeAsync(4000);
    expect(LiveStatus.snapshot).toMatchObject({ online: true, error: "" });
    expect(FakeWebSocket.instances).toHaveLength(1);
  });

  test("a refused token shows the server's text", async () => {
    vi.useFakeTimers();
    serveWorld();
    plane.on(APPROVALS, { status: 401, body: { detail: "missing or wrong bearer token" } });
    startEventStream();
    await vi.advanceTimersByTimeAsync(0);
    expect(LiveStatus.snapshot.error).toBe("missing or wrong bearer token");
  });
});

describe("stream records", () => {
  test.each([
    ["run.output", 0, 0, false],
    ["claude.output.delta", 0, 0, false],
    ["task.created", 1, 0, false],
    ["device.paired", 1, 1, false],
    ["cron.fired", 1, 1, false],
    ["claude.completed", 1, 0, true],
  ])("%s: work refreshes %i, device refreshes %i, success %s", async (type, work, devices, success) => {
    serveWorld();
    const socket = await startStreaming();
    await vi.waitFor(() => expect(count(ENGINE)).toBe(1));
    const before = { work: count(TASKS), devices: count(DEVICES) };
    vi.useFakeTimers();
    socket.receive(record(1, type));
    expect(LiveStatus.snapshot.tick).toBe(1);
    expect(LiveStatus.snapshot.lastSuccess > 0).toBe(success);
    await vi.advanceTimersByTimeAsync(GATHER_MS);
    expect(count(TASKS) - before.work).toBe(work);
    expect(count(DEVICES) - before.devices).toBe(devices);
  });

  test("a task that completes is a success; one that fails is not", async () => {
    serveWorld();
    const socket = await startStreaming();
    socket.receive(record(1, "task.state_changed", { to: "FAILED" }));
    expect(LiveStatus.snapshot.lastSuccess).toBe(0);
    socket.receive(record(2, "task.state_changed", { to: "COMPLETED" }));
    expect(Date.now() - LiveStatus.snapshot.lastSuccess).toBeLessThan(1000);
  });

  test("the green of a success gives way on its own: its views redraw when it ends, with nothing else arriving", async () => {
    serveWorld();
    const socket = await startStreaming();
    await settled();
    vi.useFakeTimers();
    const seen: StatusColour[] = [];
    LiveStatus.subscribe((snapshot) => seen.push(statusColour(snapshot)));
    socket.receive(record(1, "task.state_changed", { to: "COMPLETED" }));
    vi.advanceTimersByTime(SUCCESS_GLOW_MS - 100);
    socket.receive(record(2, "claude.completed"));
    vi.advanceTimersByTime(SUCCESS_GLOW_MS - 1);
    expect(seen.at(-1)).toBe("green");
    vi.advanceTimersByTime(1);
    expect(seen.at(-1)).toBe("idle");
  });

  test("after 401 records the log holds the newest 400 and tick is 401", async () => {
    serveWorld();
    const socket = await startStreaming();
    for (let seq = 1; seq <= 401; seq++) socket.receive(record(seq, "run.output"));
    const { log, tick } = LiveStatus.snapshot;
    expect([log.length, log[0]?.seq, log[399]?.seq, tick]).toEqual([400, 2, 401, 401]);
  });

  test("bad messages are dropped and the stream goes on", async () => {
    serveWorld();
    const socket = await startStreaming();
    socket.receive("{not json");
    socket.receive({ seq: 1, type: "task.state_changed", ts: 1 });
    socket.receive(record(2, "run.output"));
    expect(LiveStatus.snapshot.log.map((kept) => kept.seq)).toEqual([2]);
    expect(socket.closed).toBe(false);
  });
});

describe("reconnects", () => {
  /** Streams until seq 57, drops, lets the reconnect's probe answer `newest`, and answers its handshake. */
  async function reconnectAfter57(newest: number, token?: string): Promise<unknown> {
    serveWorld([record(10, "task.created")]);
    const socket = await startStreaming();
    socket.receive(record(57, "run.output"));
    vi.useFakeTimers();
    plane.on(PROBE, newest ? [record(newest, "task.created")] : []);
    if (token) bridge.answer("local_token", { value: token });
    if (token)
      plane.on(TASKS, (seen: SeenRequest) => (seen.headers["authorization"] === `Bearer ${token}` ? [] : respond(401)));
    socket.drop();
    expect(LiveStatus.snapshot).toMatchObject({ online: false, error: "" });
    await vi.advanceTimersByTimeAsync(2999);
    expect(FakeWebSocket.instances).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeWebSocket.instances).toHaveLength(2);
    const next = FakeWebSocket.latest();
    next.open();
    await vi.advanceTimersByTimeAsync(0);
    expect(LiveStatus.snapshot.online).toBe(true);
    return handshake(next);
  }

  test.each([
    ["resumes after the last record seen, not after the newest the probe names", 80, "tok", 57],
    ["resumes after the last record seen when the probe names it", 57, "tok", 57],
    ["starts over when the probe's newest is below what it saw (the control plane started again)", 12, "tok", 0],
    ["starts over when the control plane holds no record any more", 0, "tok", 0],
  ])("a dropped stream goes offline without an error and %s", async (_, newest, token, since) => {
    expect(await reconnectAfter57(newest)).toEqual({ token, since });
  });

  test("after a restart with a new token, it asks the shell again and starts over", async () => {
    expect(await reconnectAfter57(80, "tok-2")).toEqual({ token: "tok-2", since: 0 });
    expect(bridge.callsOf("local_token")).toHaveLength(2);
  });

  test("a stream closed for its token asks the shell again before the next attempt", async () => {
    serveWorld();
    const socket = await startStreaming();
    bridge.answer("local_token", { value: "tok-2" });
    socket.drop(REFUSED_TOKEN_CLOSE);
    await vi.waitFor(() => expect(bridge.callsOf("local_token")).toHaveLength(2));
    expect(await apiToken()).toBe("tok-2");
  });

  test("a stream that does not open in time is given up and tried again", async () => {
    vi.useFakeTimers();
    serveWorld();
    startEventStream();
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeWebSocket.instances).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(OPEN_TIME_LIMIT_MS);
    expect(FakeWebSocket.latest().closed).toBe(true);
    await vi.advanceTimersByTimeAsync(CLOSE_RETRY_MS);
    expect(FakeWebSocket.instances).toHaveLength(2);
  });

  test("a socket that never opens is retried after 3 s, for ever", async () => {
    vi.useFakeTimers();
    serveWorld();
    startEventStream();
    for (let attempt = 1; attempt <= 3; attempt++) {
      await vi.advanceTimersByTimeAsync(0);
      expect(FakeWebSocket.instances).toHaveLength(attempt);
      FakeWebSocket.latest().drop();
      await vi.advanceTimersByTimeAsync(3000);
    }
  });

  test("devices and engine are polled every 30 s, online or not", async () => {
    vi.useFakeTimers();
    serveWorld();
    plane.setDown(true);
    startEventStream();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(count(DEVICES)).toBe(2);
    expect(count(ENGINE)).toBe(2);
  });
});

describe("reads that cannot pile up", () => {
  test("records that come together share one read of each kind, and a record after them costs one more", async () => {
    serveWorld();
    const socket = await startStreaming();
    await settled();
    const before = { work: count(TASKS), devices: count(DEVICES) };
    vi.useFakeTimers();
    for (let seq = 1; seq <= 2000; seq++) socket.receive(record(seq, seq % 2 ? "task.created" : "skill.used"));
    await vi.advanceTimersByTimeAsync(GATHER_MS - 1);
    expect(count(TASKS) - before.work).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(LiveStatus.snapshot.tick).toBe(2000);
    expect([count(TASKS) - before.work, count(DEVICES) - before.devices]).toEqual([1, 1]);
    socket.receive(record(2001, "task.created"));
    await vi.advanceTimersByTimeAsync(GATHER_MS);
    expect([count(TASKS) - before.work, count(DEVICES) - before.devices]).toEqual([2, 1]);
  });

  test("a control plane that hangs is given up with the unreachable text, and the page recovers once it answers", async () => {
    vi.useFakeTimers();
    serveWorld();
    let hanging = true;
    plane.on(TASKS, () => (hanging ? new Promise(() => undefined) : []));
    startEventStream();
    await vi.advanceTimersByTimeAsync(STATUS_READ_LIMIT_MS - 1);
    expect(LiveStatus.snapshot.error).toBe("");
    await vi.advanceTimersByTimeAsync(1);
    expect(LiveStatus.snapshot).toMatchObject({ online: false, error: unreachableText() });
    hanging = false;
    await vi.advanceTimersByTimeAsync(PROBE_RETRY_MS);
    expect(LiveStatus.snapshot).toMatchObject({ online: true, error: "" });
  });
});

describe("answers that do not fit", () => {
  test("records that do not fit are dropped or given defaults, and counted", async () => {
    serveWorld();
    plane.on(TASKS, [null, { id: "t1" }, { id: "t2", state: 5, title: null }, { title: "no id" }]);
    plane.on(RUNS, [null]);
    plane.on(ENGINE, { model: "m", skills: { skills: "abc" } });
    await refreshWork();
    await refreshDevices();
    const { tasks, runs, engine, dropped } = LiveStatus.snapshot;
    expect(tasks).toEqual([
      { id: "t1", title: "", state: "", executor: "", updated_at: 0 },
      { id: "t2", title: "", state: "", executor: "", updated_at: 0 },
    ]);
    expect(runs).toEqual([]);
    expect(engine?.skills.skills).toEqual([]);
    expect(dropped).toEqual({ "/api/tasks": 4, "/api/claude/runs": 1, "/api/engine": 1 });
  });

  test.each([
    ["an HTML page", respondText(200, "<html><body>proxy</body></html>"), "not JSON"],
    ["an object where a list belongs", { tasks: [] }, "unexpected shape"],
  ])("an answer that is %s is an error, not an empty list", async (_, answer, words) => {
    vi.useFakeTimers();
    serveWorld();
    plane.on(TASKS, answer);
    startEventStream();
    await vi.advanceTimersByTimeAsync(0);
    expect(LiveStatus.snapshot.online).toBe(false);
    expect(LiveStatus.snapshot.error).toContain(words);
  });

  test("a stream record with an impossible time is kept with no time", async () => {
    serveWorld();
    const socket = await startStreaming();
    socket.receive({ seq: 3, type: "task.created", ts: 1e16, payload: {} });
    expect(LiveStatus.snapshot.log.map((kept) => kept.ts)).toEqual([0]);
  });
});

describe("setters and refreshes", () => {
  test("the devices answer may be a list or an object holding one", async () => {
    serveWorld();
    plane.on(DEVICES, { devices: [{ id: "p1", name: "phone" }] });
    await refreshDevices();
    expect(LiveStatus.snapshot.devices.map((device) => device.id)).toEqual(["p1"]);
  });

  test("setTarget sets the snapshot and the request header; setListening the flag", async () => {
    serveWorld();
    plane.on(DEVICES, [
      { id: "d1", name: "this-pc", self: true },
      { id: "d2", name: "studio" },
    ]);
    const seen: string[] = [];
    LiveStatus.subscribe((snapshot) => seen.push(`${snapshot.target}|${snapshot.listening}`));
    setTarget("studio");
    setListening(true);
    await refreshDevices();
    expect(seen.slice(0, 2)).toEqual(["studio|false", "studio|true"]);
    expect(plane.requests.at(-1)?.headers["x-zul-target"]).toBe("studio");
  });
});

describe("the acting computer", () => {
  const LAPTOP = "ALEX-LAPTOP";
  const HERE = { id: "d1", name: "this-pc", self: true };
  const LAPTOP_DEVICE = { id: "d2", name: LAPTOP, device_type: "laptop", online: true };
  const APPROVAL = { id: "a1", tool: "shell", action: "run a script", target: "x", reason: "r", risk: "high" };

  /** A control plane that refuses every request made for a computer it does not list. */
  function serveRefusingUnknownTargets(devices: () => unknown[]): void {
    serveWorld();
    const refusing =
      (answer: () => unknown) =>
      (seen: SeenRequest): unknown => {
        const target = seen.headers["x-zul-target"];
        if (target && !devices().some((d) => (d as { name: string }).name === target))
          return respond(409, { detail: { detail: `No paired computer is called ${target}.` } });
        return answer();
      };
    plane.on(
      TASKS,
      refusing(() => []),
    );
    plane.on(
      APPROVALS,
      refusing(() => [APPROVAL]),
    );
    plane.on(
      RUNS,
      refusing(() => []),
    );
    plane.on(DEVICES, refusing(devices));
    plane.on(
      ENGINE,
      refusing(() => ({ model: "m", model_reachable: true, paused: false })),
    );
  }

  test("a computer that is gone: back to This PC, said once, everything read again without the header", async () => {
    let devices: unknown[] = [HERE, LAPTOP_DEVICE];
    let approvals: unknown[] = [];
    serveRefusingUnknownTargets(() => devices);
    plane.on(APPROVALS, () => approvals);
    setTarget(LAPTOP);
    await settled();
    devices = [HERE];
    approvals = [APPROVAL];
    const mark = plane.requests.length;
    await expect(refreshWork()).rejects.toMatchObject({ status: 409 });
    await vi.waitFor(() => expect(LiveStatus.snapshot.target).toBe(""));
    expect(LiveStatus.snapshot.targetNotice).toBe("ALEX-LAPTOP was removed — acting on This PC again");
    await vi.waitFor(() => expect(LiveStatus.snapshot.approvals).toHaveLength(1));
    const after = plane.requests.slice(mark);
    // The refused reads, one check without the header, then the lists read again for this PC.
    expect(after.filter((r) => r.headers["x-zul-target"]).map((r) => r.path)).toEqual([
      "/api/tasks?active=false",
      "/api/approvals",
      "/api/claude/runs",
    ]);
    expect(after.filter((r) => !r.headers["x-zul-target"]).map((r) => r.path)).toEqual(
      expect.arrayContaining(["/api/devices", "/api/tasks?active=false", "/api/approvals", "/api/engine"]),
    );
    // Further refusals of the old name say nothing more.
    await refreshWork();
    expect(LiveStatus.snapshot.targetNotice).toBe("ALEX-LAPTOP was removed — acting on This PC again");
  });

  test("a 409 for a computer that is still paired changes nothing", async () => {
    serveRefusingUnknownTargets(() => [HERE, LAPTOP_DEVICE]);
    plane.on(APPROVALS, respond(409, { detail: "busy elsewhere" }));
    setTarget(LAPTOP);
    await expect(refreshWork()).rejects.toMatchObject({ status: 409 });
    await vi.waitFor(() => expect(plane.seen(DEVICES).some((r) => !r.headers["x-zul-target"])).toBe(true));
    await settled();
    expect(LiveStatus.snapshot).toMatchObject({ target: LAPTOP, targetNotice: "" });
  });

  test("a computer removed elsewhere leaves with the device list, and the stream's event brings it", async () => {
    const devices: unknown[] = [HERE, LAPTOP_DEVICE];
    // This control plane does not refuse: only the device list tells.
    serveWorld();
    plane.on(DEVICES, () => devices);
    const socket = await startStreaming();
    setTarget(LAPTOP);
    await settled();
    devices.pop();
    socket.receive(record(1, "device.revoked", { name: LAPTOP }));
    await vi.waitFor(() => expect(LiveStatus.snapshot.target).toBe(""));
    expect(LiveStatus.snapshot.targetNotice).toBe("ALEX-LAPTOP was removed — acting on This PC again");
  });

  test("choosing another computer reads the shared lists again and clears the notice; the same one does not", async () => {
    serveWorld();
    plane.on(DEVICES, [HERE, LAPTOP_DEVICE]);
    LiveStatus.update({ targetNotice: "old news" });
    setTarget(LAPTOP);
    await settled();
    expect(LiveStatus.snapshot.targetNotice).toBe("");
    const laptopReads = plane.requests.filter((r) => r.headers["x-zul-target"] === LAPTOP).map((r) => r.path);
    expect(laptopReads).toEqual(expect.arrayContaining(["/api/tasks?active=false", "/api/devices"]));
    const before = plane.requests.length;
    setTarget(LAPTOP);
    await settled();
    expect(plane.requests.length).toBe(before);
    setTarget("");
    await settled();
    expect(plane.requests.slice(before).map((r) => r.headers["x-zul-target"] ?? "")).toContain("");
    expect(plane.requests.length).toBeGreaterThan(before);
  });

  test("the notice goes when dismissed", () => {
    LiveStatus.update({ targetNotice: "ALEX-LAPTOP was removed — acting on This PC again" });
    dismissTargetNotice();
    expect(LiveStatus.snapshot.targetNotice).toBe("");
  });
});
