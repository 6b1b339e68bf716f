import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { resetClientForTests, unreachableText } from "./api";
import { CLOSE_RETRY_MS, EventStream, PROBE_RETRY_MS, REFUSED_TOKEN_CLOSE } from "./event-stream";
import {
  FakeWebSocket,
  installFakeBridge,
  installFakeControlPlane,
  installFakeWebSocket,
  respond,
  type FakeBridge,
  type FakeControlPlane,
  type SeenRequest,
} from "../testing/fakes";

const PROBE = "GET /api/events?since=0&limit=1";

let bridge: FakeBridge;
let plane: FakeControlPlane;
let restoreSocket: () => void;
let stream: EventStream;
/** The `seq` of every record the stream handed on, in order. */
let taken: number[];
/** What the stream said each time it was not running. */
let downs: (string | undefined)[];

const record = (seq: number) => ({ seq, type: "task.created", ts: 1, payload: {} });

/** The probe answers the newest record `newest` (none for 0), and only to a request carrying `token`. */
function probeAnswers(newest: number, token = "tok"): void {
  plane.on(PROBE, (seen: SeenRequest) =>
    seen.headers["authorization"] === `Bearer ${token}` ? (newest ? [record(newest)] : []) : respond(401),
  );
}

/** Lets the stream reach its `count`th socket, opens it and answers the one message it sent. */
async function openSocket(count: number): Promise<{ socket: FakeWebSocket; handshake: unknown }> {
  await vi.advanceTimersByTimeAsync(0);
  expect(FakeWebSocket.instances).toHaveLength(count);
  const socket = FakeWebSocket.latest();
  expect(socket.sent).toEqual([]);
  socket.open();
  await vi.advanceTimersByTimeAsync(0);
  expect(socket.sent).toHaveLength(1);
  return { socket, handshake: JSON.parse(socket.sent[0] ?? "null") };
}

/** Drops `socket` (with a close code) and answers the handshake of the reconnect 3 s later. */
async function reconnect(socket: FakeWebSocket, code?: number): Promise<{ socket: FakeWebSocket; handshake: unknown }> {
  const count = FakeWebSocket.instances.length;
  socket.drop(code);
  await vi.advanceTimersByTimeAsync(CLOSE_RETRY_MS);
  return openSocket(count + 1);
}

function startStream(): void {
  stream = new EventStream({
    prepare: () => Promise.resolve(),
    take: (kept) => void taken.push(kept.seq),
    down: (error) => void downs.push(error),
  });
  stream.start();
}

/** A stream that connected with the probe naming seq 10, then received 57 and 30 (out of order). */
async function streamedTo57(): Promise<FakeWebSocket> {
  probeAnswers(10);
  startStream();
  const { socket, handshake } = await openSocket(1);
  expect(handshake).toEqual({ token: "tok", since: 10 });
  socket.receive(record(57));
  socket.receive(record(30));
  expect(taken).toEqual([57, 30]);
  return socket;
}

beforeEach(() => {
  vi.useFakeTimers();
  resetClientForTests();
  bridge = installFakeBridge("tok");
  plane = installFakeControlPlane();
  restoreSocket = installFakeWebSocket();
  taken = [];
  downs = [];
});

afterEach(() => {
  stream.stop();
  vi.useRealTimers();
  restoreSocket();
  plane.restore();
  bridge.restore();
});

describe("the sequence it resumes from", () => {
  test.each([
    ["nothing when the control plane holds no record", [], 0],
    ["the newest record the control plane holds", [record(41)], 41],
    ["the last of the records the probe answers", [record(3), record(41)], 41],
  ])("the first connection starts after %s", async (_, probe, since) => {
    plane.on(PROBE, probe);
    startStream();
    expect((await openSocket(1)).handshake).toEqual({ token: "tok", since });
  });

  test("is kept across reconnects: the highest seq seen, not the newest the probe names", async () => {
    const first = await streamedTo57();
    probeAnswers(80);
    const second = await reconnect(first);
    expect(second.handshake).toEqual({ token: "tok", since: 57 });
    // What the control plane replays after it is taken, and the next reconnect resumes after that.
    second.socket.receive(record(58));
    expect(taken).toEqual([57, 30, 58]);
    expect((await reconnect(second.socket)).handshake).toEqual({ token: "tok", since: 58 });
    expect(downs).toEqual([undefined, undefined]);
  });

  test("is kept when a reconnect could not begin, and the failure is told", async () => {
    const socket = await streamedTo57();
    plane.setDown(true);
    socket.drop();
    await vi.advanceTimersByTimeAsync(CLOSE_RETRY_MS);
    expect(downs).toEqual([undefined, unreachableText()]);
    expect(FakeWebSocket.instances).toHaveLength(1);
    plane.setDown(false);
    probeAnswers(80);
    await vi.advanceTimersByTimeAsync(PROBE_RETRY_MS);
    expect((await openSocket(2)).handshake).toEqual({ token: "tok", since: 57 });
  });
});

describe("a control plane that started again", () => {
  test.each([
    ["its newest record is below the last one seen", 12, "tok", 0],
    ["it holds no record any more", 0, "tok", 0],
    ["it hands out another token", 80, "tok-2", 0],
    ["its numbers went back and its token changed", 12, "tok-2", 0],
    ["neither: the same control plane, so it resumes", 80, "tok", 57],
  ])("is found when %s", async (_, newest, token, since) => {
    const socket = await streamedTo57();
    bridge.answer("local_token", { value: token });
    // A control plane that started again refuses the old token; the request layer asks for the new one.
    probeAnswers(newest, token);
    expect((await reconnect(socket)).handshake).toEqual({ token, since });
  });

  test("after starting over, the new control plane is the one it knows: the next reconnect resumes", async () => {
    const socket = await streamedTo57();
    bridge.answer("local_token", { value: "tok-2" });
    probeAnswers(80, "tok-2");
    const restarted = await reconnect(socket);
    expect(restarted.handshake).toEqual({ token: "tok-2", since: 0 });
    restarted.socket.receive(record(1));
    restarted.socket.receive(record(2));
    probeAnswers(2, "tok-2");
    expect((await reconnect(restarted.socket)).handshake).toEqual({ token: "tok-2", since: 2 });
  });
});

describe("the token handshake", () => {
  test.each([
    ["closed for its token asks the shell again and hands the new one", REFUSED_TOKEN_CLOSE, 2, "tok-2", 0],
    ["lost for another reason keeps the token it has", 1006, 1, "tok", 57],
  ])("a stream %s", async (_, code, shellAsked, token, since) => {
    const socket = await streamedTo57();
    bridge.answer("local_token", { value: "tok-2" });
    plane.on(PROBE, [record(57)]);
    const next = await reconnect(socket, code);
    expect(bridge.callsOf("local_token")).toHaveLength(shellAsked);
    // Another token is another control plane, whose numbers started again.
    expect(next.handshake).toEqual({ token, since });
  });
});

describe("records", () => {
  test("usable records reach the live status in order; others are skipped and the stream goes on", async () => {
    plane.on(PROBE, []);
    startStream();
    const { socket } = await openSocket(1);
    socket.receive("{not json");
    socket.receive({ seq: 9, type: "task.state_changed", ts: 1 });
    socket.receive(record(5));
    expect([taken, socket.closed]).toEqual([[5], false]);
    // A skipped record does not move the sequence on.
    plane.on(PROBE, [record(5)]);
    expect((await reconnect(socket)).handshake).toEqual({ token: "tok", since: 5 });
  });

  test("a stopped stream takes nothing more and does not connect again", async () => {
    plane.on(PROBE, []);
    startStream();
    const { socket } = await openSocket(1);
    stream.stop();
    socket.receive(record(5));
    await vi.advanceTimersByTimeAsync(CLOSE_RETRY_MS + PROBE_RETRY_MS);
    expect([taken, downs, socket.closed, FakeWebSocket.instances.length]).toEqual([[], [], true, 1]);
  });
});
