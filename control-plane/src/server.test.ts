import { mkdtemp, rm, stat, readFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import WebSocket from "ws";
import { parseOptions } from "./options.js";
import { STREAM_BACKLOG_LIMIT, startSimulator, type Simulator } from "./server.js";
import type { EventRecord } from "./events.js";

let root: string;
let sim: Simulator;
const TEST_ORIGIN = "http://127.0.0.1:5999";

beforeAll(async () => {
  root = await mkdtemp(path.join(os.tmpdir(), "zul-sim-"));
  sim = await startSimulator(
    parseOptions(["--port", "0", "--root", root, "--test-control", "--test-origin", TEST_ORIGIN]),
  );
});

afterAll(async () => {
  await sim.close();
  await rm(root, { recursive: true, force: true });
});

const get = (pathname: string, headers: Record<string, string> = {}) => fetch(sim.url + pathname, { headers });
const auth = () => ({ Authorization: `Bearer ${sim.token}` });

describe("token file", () => {
  test("holds a fresh URL-safe 32-byte token readable by the owner only", async () => {
    const file = path.join(root, "secrets", "local_api_token");
    expect(await readFile(file, "utf8")).toBe(sim.token);
    expect(Buffer.from(sim.token, "base64url")).toHaveLength(32);
    expect((await stat(file)).mode & 0o077).toBe(0);
  });

  test("a second simulator that cannot take the port leaves the token alone", async () => {
    const second = startSimulator(parseOptions(["--port", String(sim.port), "--root", root]));
    await expect(second).rejects.toMatchObject({ code: "EADDRINUSE" });
    expect(await readFile(path.join(root, "secrets", "local_api_token"), "utf8")).toBe(sim.token);
  });
});

describe("authorisation", () => {
  test.each([
    ["no header", {}],
    ["wrong token", { Authorization: "Bearer nope" }],
    ["wrong scheme", { Authorization: `Basic ${"x".repeat(43)}` }],
  ])("%s answers 401 with a detail", async (_name, headers) => {
    const response = await get("/api/system/health", headers as Record<string, string>);
    expect(response.status).toBe(401);
    expect(await response.json()).toEqual({ detail: expect.any(String) });
  });

  test("the right token reaches the health answer", async () => {
    const response = await get("/api/system/health", auth());
    expect(response.status).toBe(200);
    expect(await response.json()).toMatchObject({ ok: true });
  });

  test("unknown api paths answer 404 in the error shape", async () => {
    const response = await get("/api/nothing/here", auth());
    expect(response.status).toBe(404);
    expect(await response.json()).toEqual({ detail: "not found" });
  });
});

describe("CORS", () => {
  test.each([
    ["zul://app", true],
    ["https://zul.localhost", true],
    [TEST_ORIGIN, true],
    ["https://evil.example", false],
    ["null", false],
  ])("preflight from %s allowed: %s", async (origin, allowed) => {
    const response = await fetch(sim.url + "/api/system/health", {
      method: "OPTIONS",
      headers: {
        Origin: origin,
        "Access-Control-Request-Method": "GET",
        "Access-Control-Request-Headers": "authorization",
      },
    });
    expect(response.status).toBe(allowed ? 204 : 403);
    expect(response.headers.get("access-control-allow-origin")).toBe(allowed ? origin : null);
    if (allowed) expect(response.headers.get("access-control-allow-headers")).toMatch(/Authorization/);
  });
});

describe("event stream", () => {
  function connect(origin = "zul://app"): Promise<WebSocket> {
    const ws = new WebSocket(sim.url.replace("http", "ws") + "/ws/events", { headers: { Origin: origin } });
    return new Promise((resolve, reject) => {
      ws.once("open", () => resolve(ws));
      ws.once("error", reject);
    });
  }

  function nextMessages(ws: WebSocket, count: number): Promise<EventRecord[]> {
    const received: EventRecord[] = [];
    return new Promise((resolve) => {
      ws.on("message", (data) => {
        received.push(JSON.parse(String(data)) as EventRecord);
        if (received.length === count) resolve(received);
      });
    });
  }

  test("replays records after `since`, then streams new ones", async () => {
    const first = sim.events.emit("task.created", { id: "t1" });
    sim.events.emit("task.state_changed", { id: "t1", state: "EXECUTING" });
    const ws = await connect();
    const replay = nextMessages(ws, 2);
    ws.send(JSON.stringify({ token: sim.token, since: first.seq }));
    const live = await new Promise<EventRecord[]>((resolve) => {
      void replay.then((records) => {
        expect(records.map((r) => r.type)).toEqual(["task.state_changed", expect.any(String)]);
        resolve(records);
      });
      setImmediate(() => sim.events.emit("run.started", { id: "r1" }));
    });
    expect(live[0]?.seq).toBe(first.seq + 1);
    expect(live[1]).toMatchObject({ seq: first.seq + 2, type: "run.started", payload: { id: "r1" } });
    ws.close();
  });

  test("a wrong token closes the stream with the policy code", async () => {
    const ws = await connect();
    const closed = new Promise<number>((resolve) => ws.once("close", (code) => resolve(code)));
    ws.send(JSON.stringify({ token: "wrong", since: 0 }));
    expect(await closed).toBe(1008);
  });

  test("a client that sends no token in time is closed with the policy code", { timeout: 10_000 }, async () => {
    const ws = await connect();
    const code = await new Promise<number>((resolve) => ws.once("close", (closed) => resolve(closed)));
    expect(code).toBe(1008);
  });

  test("a handshake that is not JSON is closed with the policy code", async () => {
    const ws = await connect();
    const closed = new Promise<number>((resolve) => ws.once("close", (code) => resolve(code)));
    ws.send("hello?");
    expect(await closed).toBe(1008);
  });

  test("a foreign origin cannot open the stream", async () => {
    await expect(connect("https://evil.example")).rejects.toThrow(/403/);
  });

  test(
    "a client that stops reading is dropped once its backlog passes the limit; a reading one gets every record",
    {
      timeout: 60_000,
    },
    async () => {
      const followersBefore = sim.events.followers;
      const idle = await connect();
      const reader = await connect();
      const since = sim.events.emit("backlog.start", {}).seq;
      for (const ws of [idle, reader]) ws.send(JSON.stringify({ token: sim.token, since }));
      await expect.poll(() => sim.events.followers).toBe(followersBefore + 2);
      // The idle client's socket reads nothing more: what is sent to it piles up in the kernel, then in the simulator.
      (idle as unknown as { _socket: { pause(): void } })._socket.pause();

      const RECORDS = 160;
      const received = nextMessages(reader, RECORDS);
      const blob = "x".repeat(STREAM_BACKLOG_LIMIT / 8);
      for (let i = 0; i < RECORDS; i++) {
        sim.events.emit("backlog.fill", { i, blob });
        // Lets the sockets move data between records, as records come in real time.
        await new Promise((resolve) => setImmediate(resolve));
      }

      // Dropped, and what it held let go: only the reader still follows.
      await expect.poll(() => sim.events.followers, { timeout: 10_000 }).toBe(followersBefore + 1);
      const records = await received;
      expect(records.map((r) => r.payload["i"])).toEqual(Array.from({ length: RECORDS }, (_, i) => i));
      reader.close();
      idle.terminate();
    },
  );

  test("GET /api/events with limit 1 answers the newest record", async () => {
    const newest = sim.events.emit("device.updated", {});
    const response = await get("/api/events?since=0&limit=1", auth());
    expect(await response.json()).toEqual([newest]);
  });
});
