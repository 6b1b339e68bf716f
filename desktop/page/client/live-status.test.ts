import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { UNREACHABLE_TEXT, resetClientForTests } from "./api";
import {
  LiveStatus,
  refreshDevices,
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
  type FakeBridge,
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
    expect(LiveStatus.snapshot).toMatchObject({ online: false, error: UNREACHABLE_TEXT });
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
    socket.receive(record(1, type));
    expect(LiveStatus.snapshot.tick).toBe(1);
    expect(LiveStatus.snapshot.lastSuccess > 0).toBe(success);
    await settled();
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
  test("a dropped stream goes offline without an error, and resumes with the highest seq seen", async () => {
    serveWorld([record(10, "task.created")]);
    const socket = await startStreaming();
    socket.receive(record(57, "run.output"));
    vi.useFakeTimers();
    plane.on(PROBE, [record(12, "task.created")]);
    socket.drop();
    expect(LiveStatus.snapshot).toMatchObject({ online: false, error: "" });
    await vi.advanceTimersByTimeAsync(2999);
    expect(FakeWebSocket.instances).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeWebSocket.instances).toHaveLength(2);
    const next = FakeWebSocket.latest();
    next.open();
    await vi.advanceTimersByTimeAsync(0);
    expect(handshake(next)).toEqual({ token: "tok", since: 57 });
    expect(LiveStatus.snapshot.online).toBe(true);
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

describe("setters and refreshes", () => {
  test("the devices answer may be a list or an object holding one", async () => {
    serveWorld();
    plane.on(DEVICES, { devices: [{ id: "p1", name: "phone" }] });
    await refreshDevices();
    expect(LiveStatus.snapshot.devices.map((device) => device.id)).toEqual(["p1"]);
  });

  test("setTarget sets the snapshot and the request header; setListening the flag", async () => {
    serveWorld();
    const seen: string[] = [];
    LiveStatus.subscribe((snapshot) => seen.push(`${snapshot.target}|${snapshot.listening}`));
    setTarget("studio");
    setListening(true);
    await refreshDevices();
    expect(seen.slice(0, 2)).toEqual(["studio|false", "studio|true"]);
    expect(plane.requests.at(-1)?.headers["x-zul-target"]).toBe("studio");
  });
});
