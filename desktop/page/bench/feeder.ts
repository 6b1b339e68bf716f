/**
 * A stand-in control plane for the event-burst benchmark: answers the page's start-up reads with a
 * small fixed world and feeds the event stream from inside the process, so the records arrive at
 * the rate asked for (an HTTP call per record, as the simulator's test control takes them, cannot
 * keep 1,000 a second on a small shared machine).
 */
import http from "node:http";
import { WebSocketServer, type WebSocket } from "ws";
import panel from "../panel-constants.json";

const now = (): number => Date.now() / 1000;

const WORLD: Record<string, unknown> = {
  "/api/tasks": Array.from({ length: 30 }, (_, i) => ({
    id: `task-${i}`,
    title: `Benchmark task ${i}`,
    state: i < 3 ? "EXECUTING" : "COMPLETED",
    executor: i % 2 ? "engine" : "claude",
    updated_at: now() - i * 60,
  })),
  "/api/approvals": [],
  "/api/claude/runs": [
    { task_id: "task-0", status: "running", mode: "code", current_activity: "editing", tool_calls: 4 },
  ],
  "/api/devices": [
    { id: "pc", name: "this-pc", self: true, online: true, device_type: "desktop", last_seen: now(), admin: true },
  ],
  "/api/engine": {
    model: "qwen2.5:14b",
    model_reachable: true,
    paused: false,
    reason: "",
    skills: { skills: [] },
    tools: [],
  },
  "/api/events": [],
  "/api/remote": [],
  // The chat view's reads, for the burst with a conversation open.
  "/api/chats/defaults": [
    { key: "agent", title: "ZUL", purpose: "Your assistant", conversation_id: "conv-1", mode: "agent", skills: null },
  ],
  "/api/conversations": [{ id: "conv-1", title: "ZUL", persona: "agent", last_message: "", updated_at: now() }],
  "/api/conversations/conv-1": { id: "conv-1", attachments: [] },
  "/api/conversations/conv-1/messages": Array.from({ length: 80 }, (_, i) => ({
    id: `msg-${i}`,
    role: i % 2 ? "assistant" : "user",
    content: `Message ${i} of the benchmark conversation, with a few words to lay out.`,
    metadata: { tool_calls: i % 3 },
  })),
};

export interface Feeder {
  /** Sends one record to every stream client that has shaken hands. */
  emit(type: string, payload: Record<string, unknown>): void;
  /** How many work-list reads the page made (each `task.*` record should cost one). */
  workReads(): number;
  close(): Promise<void>;
}

export async function startFeeder(token: string, origin: string): Promise<Feeder> {
  let seq = 0;
  let workReads = 0;
  const clients = new Set<WebSocket>();
  const server = http.createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://x").pathname;
    res.setHeader("Access-Control-Allow-Origin", origin);
    if (req.method === "OPTIONS") {
      res.writeHead(204, {
        "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE",
        "Access-Control-Allow-Headers": "Authorization, Content-Type, X-ZUL-Target",
        "Access-Control-Max-Age": "600",
      });
      res.end();
      return;
    }
    const answer = WORLD[path];
    if (req.headers.authorization !== `Bearer ${token}` || answer === undefined) {
      res.writeHead(answer === undefined ? 404 : 401, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ detail: "not here" }));
      return;
    }
    if (path === "/api/tasks") workReads++;
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(JSON.stringify(answer));
  });
  const wss = new WebSocketServer({ server, path: "/ws/events" });
  wss.on("connection", (socket) => {
    socket.once("message", (data) => {
      const hello = JSON.parse(String(data)) as { token?: string };
      if (hello.token === token) clients.add(socket);
      else socket.close(1008, "wrong token");
    });
    socket.on("close", () => clients.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(panel.controlPlanePort, "127.0.0.1", resolve));
  return {
    emit(type, payload) {
      const text = JSON.stringify({ seq: ++seq, type, ts: now(), payload });
      for (const client of clients) client.send(text);
    },
    workReads: () => workReads,
    close: () =>
      new Promise((resolve) => {
        for (const client of clients) client.terminate();
        wss.close();
        server.close(() => resolve());
      }),
  };
}
