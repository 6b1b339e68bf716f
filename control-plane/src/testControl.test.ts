import { mkdtemp, rm } from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import WebSocket from "ws";
import { parseOptions } from "./options.js";
import { startSimulator } from "./server.js";
import { RequestLog } from "./testControl.js";
import { startHarness, waitFor, type Harness } from "./test/harness.js";

let h: Harness;

beforeAll(async () => {
  h = await startHarness();
});
afterAll(() => h.close());
beforeEach(() => h.ok("POST", "/_test/reset"));

function openStream(since = 0): Promise<{ ws: WebSocket; closed: Promise<number> }> {
  const ws = new WebSocket(h.sim.url.replace("http", "ws") + "/ws/events", { headers: { Origin: "zul://app" } });
  const closed = new Promise<number>((resolve) => ws.once("close", (code) => resolve(code)));
  return new Promise((resolve, reject) => {
    ws.once("open", () => {
      ws.send(JSON.stringify({ token: h.sim.token, since }));
      resolve({ ws, closed });
    });
    ws.once("error", reject);
  });
}

describe("request log", () => {
  test("records method, path, query, origin, authorisation, target and body; DELETE clears it", async () => {
    await h.call(
      "POST",
      "/api/command?conversation_id=conv-agent",
      { content: "hi", input_mode: "text" },
      {
        Origin: "zul://app",
        "X-ZUL-Target": "ALEX-LAPTOP",
      },
    );
    await h.call("GET", "/api/tasks", undefined, { Authorization: "Bearer wrong" });
    expect(await h.ok("GET", "/_test/requests")).toEqual([
      {
        method: "POST",
        path: "/api/command",
        query: "conversation_id=conv-agent",
        origin: "zul://app",
        authorised: true,
        target: "ALEX-LAPTOP",
        body: { content: "hi", input_mode: "text" },
      },
      { method: "GET", path: "/api/tasks", query: "", origin: null, authorised: false, target: null, body: null },
    ]);
    await h.ok("DELETE", "/_test/requests");
    expect(await h.ok("GET", "/_test/requests")).toEqual([]);
  });
});

describe("faults", () => {
  test("a fault answers its status and body for its path only, `times` times", async () => {
    await h.ok("POST", "/_test/faults", { path: "/api/approvals", status: 503, body: { detail: "busy" }, times: 2 });
    expect(await h.call("GET", "/api/approvals")).toMatchObject({ status: 503, body: { detail: "busy" } });
    expect((await h.call("GET", "/api/tasks")).status).toBe(200);
    expect((await h.call("GET", "/api/approvals")).status).toBe(503);
    expect((await h.call("GET", "/api/approvals")).status).toBe(200);
  });

  test("a fault limited to a method leaves other methods alone; the default body is the text shape", async () => {
    await h.ok("POST", "/_test/faults", { method: "post", path: "/api/engine/pause", status: 500 });
    expect(await h.call("POST", "/api/engine/pause", {})).toMatchObject({
      status: 500,
      body: { detail: "injected failure" },
    });
    await h.ok("DELETE", "/_test/faults");
    expect((await h.call("POST", "/api/engine/pause", {})).status).toBe(200);
  });

  test("a fault may answer a raw text with its content type, such as an HTML page with 200", async () => {
    await h.ok("POST", "/_test/faults", { path: "/api/tasks", status: 200, text: "<html><body>proxy</body></html>" });
    const response = await fetch(h.sim.url + "/api/tasks", { headers: { Authorization: `Bearer ${h.sim.token}` } });
    expect(response.status).toBe(200);
    expect(response.headers.get("content-type")).toBe("text/html; charset=utf-8");
    expect(await response.text()).toBe("<html><body>proxy</body></html>");
  });

  test("a delay without a status slows the real answer down", async () => {
    await h.ok("POST", "/_test/faults", { path: "/api/memory", delay_ms: 300, times: 1 });
    const started = Date.now();
    const answer = await h.call("GET", "/api/memory");
    expect(answer.status).toBe(200);
    expect(answer.body).toHaveProperty("memory");
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
  });
});

describe("world replacement", () => {
  test("replacing a collection changes the answers and emits the matching event", async () => {
    const { seq } = await h.ok("POST", "/_test/emit", { type: "test.mark", payload: {} });
    const devices = [
      {
        id: "d1",
        name: "ONLY-PC",
        self: true,
        online: true,
        device_type: "pc",
        zul_address: null,
        last_seen: 1,
        admin: false,
      },
    ];
    await h.ok("PUT", "/_test/world/devices", devices);
    expect(await h.ok("GET", "/api/devices")).toEqual([expect.objectContaining({ name: "ONLY-PC" })]);
    const events = await h.ok("GET", `/api/events?since=${seq}&limit=10`);
    expect(events.map((e: { type: string }) => e.type)).toEqual(["device.updated"]);
  });

  test("hostile records larger than an ordinary body are taken, and the API serves them back", async () => {
    const huge = "x".repeat(1_500_000);
    const [first] = (await h.ok("GET", "/_test/world")).conversations;
    await h.ok("PUT", "/_test/world/conversations", [
      { ...first, messages: [{ id: "big", role: "assistant", content: huge, created_at: 1, metadata: {} }] },
    ]);
    const messages = await h.ok("GET", `/api/conversations/${first.id}/messages?limit=80`);
    expect(messages[0].content).toHaveLength(huge.length);
    expect((await h.call("POST", "/api/command", { content: huge, input_mode: "text" })).status).toBe(413);
  });

  test("without the named window open, a capture of it is the whole screen", async () => {
    const asked = "/api/screen?describe=true&match=vs%20code";
    expect((await h.ok("POST", asked)).window_not_found).toBe(false);
    await h.ok("PUT", "/_test/world/screen", { windows: [] });
    expect(await h.ok("POST", asked)).toMatchObject({ window: null, window_not_found: true });
  });

  test.each([
    ["an unknown collection", "/_test/world/nothing", [], 404],
    ["an object for a list", "/_test/world/tasks", {}, 422],
    ["a list for an object", "/_test/world/engine", [], 422],
    ["a list holding something other than objects", "/_test/world/tasks", [null, 1], 422],
  ])("%s is refused", async (_name, path, body, status) => {
    expect((await h.call("PUT", path, body)).status).toBe(status);
  });
});

describe("streams and outages", () => {
  test("emitted records replay from `since` and stream live; drop-streams closes the socket", async () => {
    const first = await h.ok("POST", "/_test/emit", { type: "task.created", payload: { id: "x" } });
    const { ws, closed } = await openStream(first.seq - 1);
    const seen: number[] = [];
    ws.on("message", (data) => seen.push(JSON.parse(String(data)).seq));
    const second = await h.ok("POST", "/_test/emit", { type: "task.updated", payload: {} });
    await waitFor("both records", async () => (seen.length >= 2 ? true : undefined));
    expect(seen).toEqual([first.seq, second.seq]);
    await h.ok("POST", "/_test/drop-streams");
    expect(await closed).not.toBe(1000);
  });

  test("an emitted record may carry the time the test gives, even one no clock shows", async () => {
    const record = await h.ok("POST", "/_test/emit", { type: "task.created", payload: {}, ts: 1e16 });
    expect(record.ts).toBe(1e16);
    expect((await h.ok("GET", `/api/events?since=${record.seq - 1}&limit=1`))[0].ts).toBe(1e16);
  });

  test("an outage refuses connections, then the same token works again", async () => {
    const { closed } = await openStream();
    expect(await h.ok("POST", "/_test/outage", { duration_ms: 400 })).toEqual({ ok: true });
    await closed;
    const refused = await new Promise<boolean>((resolve) => {
      const socket = net.connect(h.sim.port, "127.0.0.1");
      socket.once("connect", () => (socket.destroy(), resolve(false)));
      socket.once("error", () => resolve(true));
    });
    expect(refused).toBe(true);
    const health = await waitFor("the simulator to come back", async () => {
      try {
        const answer = await h.call("GET", "/api/system/health");
        return answer.status === 200 ? answer : undefined;
      } catch {
        return undefined;
      }
    });
    expect(health.body.ok).toBe(true);
  });
});

describe("request log bounds", () => {
  const body = (text: string): Buffer => Buffer.from(text, "utf8");
  const request = (path: string) => ({ method: "POST", path, query: "", origin: null, authorised: true, target: null });

  test("keeps at most its number of requests, the newest", () => {
    const log = new RequestLog(3, 1000);
    for (const path of ["/a", "/b", "/c", "/d"]) log.add(request(path))(body("{}"));
    expect(log.list().map((seen) => seen.path)).toEqual(["/b", "/c", "/d"]);
  });

  test("keeps at most its budget of body bytes, dropping the oldest requests", () => {
    const log = new RequestLog(100, 25);
    log.add(request("/a"))(body(JSON.stringify({ n: "x".repeat(10) })));
    log.add(request("/b"))(body(JSON.stringify({ n: "y".repeat(10) })));
    expect(log.list().map((seen) => [seen.path, seen.body])).toEqual([["/b", { n: "yyyyyyyyyy" }]]);
    expect(log.heldBodyBytes).toBeLessThanOrEqual(25);
  });

  test("a body larger than the budget is not kept; its request is", () => {
    const log = new RequestLog(100, 10);
    log.add(request("/big"))(body(JSON.stringify({ n: "x".repeat(50) })));
    expect(log.list()).toMatchObject([{ path: "/big", body: null }]);
    expect(log.heldBodyBytes).toBe(0);
  });

  test("a deeply nested body is held as its bytes; too deep to write out again, it reads back as its text", () => {
    const log = new RequestLog();
    const shallow = "[[[]]]";
    const deep = "[".repeat(100_000) + "]".repeat(100_000);
    log.add(request("/shallow"))(body(shallow));
    log.add(request("/deep"))(body(deep));
    expect(log.heldBodyBytes).toBe(shallow.length + deep.length);
    const [first, second] = log.list();
    expect(first?.body).toEqual([[[]]]);
    expect(second?.body).toBe(deep);
  });
});

describe("without --test-control", () => {
  test("the /_test/ interface does not exist, and no request is kept", async () => {
    const root = await mkdtemp(path.join(os.tmpdir(), "zul-sim-"));
    const plain = await startSimulator(parseOptions(["--port", "0", "--root", root]));
    try {
      const response = await fetch(`${plain.url}/_test/reset`, {
        method: "POST",
        headers: { Authorization: `Bearer ${plain.token}` },
      });
      expect(response.status).toBe(404);
      expect(plain.requestLog).toBeNull();
    } finally {
      await plain.close();
      await rm(root, { recursive: true, force: true });
    }
  });
});
