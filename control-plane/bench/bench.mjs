// Measures the simulator: idle memory, events per second to one stream client with memory
// over time, GET latency under 10 concurrent clients, bad bodies, stream clients that read
// nothing, and a log of huge records. Reports figures; never fails on them.
import { Buffer } from "node:buffer";
import { spawn } from "node:child_process";
import console from "node:console";
import { mkdtemp, readFile, rm, mkdir } from "node:fs/promises";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import process from "node:process";
import { setTimeout as sleep } from "node:timers/promises";
import { clearInterval, setInterval } from "node:timers";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";

const here = path.dirname(fileURLToPath(import.meta.url));
const main = path.join(here, "..", "dist", "main.js");
const GOALS = {
  idleRssMb: 80,
  eventsPerSecond: 2000,
  p95Ms: 5,
  badBodiesGrowthMb: 100,
  idleClientsPercent: 20,
  hugeRecordsKept: 10,
};

async function rssMb(pid) {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

async function startSimulator(root) {
  // Started as its start scripts start it.
  const child = spawn(
    process.execPath,
    ["--max-semi-space-size=1", main, "--port", "0", "--root", root, "--test-control"],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  const url = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const match = /on (http:\/\/[\d.]+:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    child.once("exit", () => reject(new Error(`simulator exited: ${out}`)));
  });
  const token = await readFile(path.join(root, "secrets", "local_api_token"), "utf8");
  return { child, url, token };
}

const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });

function request(sim, method, pathname, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      sim.url + pathname,
      {
        method,
        agent,
        headers: {
          Authorization: `Bearer ${sim.token}`,
          ...(data ? { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(data) } : {}),
        },
      },
      (res) => {
        const chunks = [];
        res.on("data", (chunk) => chunks.push(chunk));
        res.on("end", () => resolve({ status: res.statusCode, text: Buffer.concat(chunks).toString() }));
      },
    );
    req.on("error", reject);
    req.end(data);
  });
}

async function idleMemory(sim) {
  await sleep(2000);
  return rssMb(sim.child.pid);
}

async function eventThroughput(sim) {
  const ws = new WebSocket(sim.url.replace("http", "ws") + "/ws/events", { headers: { Origin: "zul://app" } });
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  const { text } = await request(sim, "GET", "/api/events?since=0&limit=1");
  const since = JSON.parse(text)[0]?.seq ?? 0;
  let received = 0;
  ws.on("message", () => (received += 1));
  ws.send(JSON.stringify({ token: sim.token, since }));

  const batches = [];
  const BATCH = 10_000;
  const payload = { id: "task-bench", to: "EXECUTING", note: "x".repeat(64) };
  for (let i = 0; i < 10; i++) {
    const target = received + BATCH;
    const started = process.hrtime.bigint();
    // Bursts of 500 keep the sender ahead of the stream without one huge answer.
    for (let sent = 0; sent < BATCH; sent += 500)
      await request(sim, "POST", "/_test/emit", { type: "task.state_changed", payload, count: 500 });
    while (received < target) await sleep(1);
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    batches.push({ rate: BATCH / seconds, rss: await rssMb(sim.child.pid) });
  }
  ws.close();
  const rates = batches.map((b) => b.rate).sort((a, b) => a - b);
  return {
    median: rates[Math.floor(rates.length / 2)],
    slowest: rates[0],
    rssFirst: batches[0].rss,
    rssLast: batches.at(-1).rss,
  };
}

/** CPU time the simulator process has used, in milliseconds. */
async function cpuMs(pid) {
  const fields = (await readFile(`/proc/${pid}/stat`, "utf8")).split(") ")[1].split(" ");
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime + stime, in clock ticks of 10 ms
}

async function getLatency(sim) {
  const CLIENTS = 10;
  const PER_CLIENT = 400;
  const latencies = [];
  for (let i = 0; i < 50; i++) await request(sim, "GET", "/api/tasks?active=false"); // warm up
  const cpuBefore = await cpuMs(sim.child.pid);
  await Promise.all(
    Array.from({ length: CLIENTS }, async () => {
      for (let i = 0; i < PER_CLIENT; i++) {
        const started = process.hrtime.bigint();
        const { status } = await request(sim, "GET", i % 2 ? "/api/tasks?active=false" : "/api/approvals");
        if (status !== 200) throw new Error(`GET answered ${status}`);
        latencies.push(Number(process.hrtime.bigint() - started) / 1e6);
      }
    }),
  );
  const serverCpu = (await cpuMs(sim.child.pid)) - cpuBefore;
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
  return {
    p50: at(0.5),
    p95: at(0.95),
    p99: at(0.99),
    count: latencies.length,
    cpuPerRequest: serverCpu / latencies.length,
  };
}

/**
 * The same latency run against a bare Node HTTP server answering a fixed small JSON body: the
 * floor this machine allows at the moment, so a missed goal can be told from a busy machine.
 */
async function baselineLatency() {
  const script = `require("node:http").createServer((q, s) => { const b = '[{"id":"t"}]';
    s.writeHead(200, { "Content-Type": "application/json", "Content-Length": b.length }); s.end(b); })
    .listen(0, "127.0.0.1", function () { console.log("on http://127.0.0.1:" + this.address().port); });`;
  const child = spawn(process.execPath, ["-e", script], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve) => {
    child.stdout.on("data", (chunk) => {
      const match = /on (http:\/\/[\d.]+:\d+)/.exec(String(chunk));
      if (match) resolve(match[1]);
    });
  });
  try {
    return await getLatency({ url, token: "", child });
  } finally {
    child.kill("SIGTERM");
  }
}

/**
 * 50 clients posting bodies a careless or hostile client sends, for 60 s: malformed JSON, members of
 * the wrong kind, and 1 MB bodies nested as deeply as they go. With the request log on (test
 * control), memory must level off: the log is bounded, and nothing else may keep the bodies.
 */
async function badBodies(sim) {
  const CLIENTS = 50;
  const SECONDS = 60;
  const nested = "[".repeat(512 * 1024) + "]".repeat(512 * 1024);
  const bodies = [
    { path: "/api/command", text: '{"content": "unterminated' },
    { path: "/api/command", text: JSON.stringify({ content: 5, input_mode: ["x"] }) },
    { path: "/api/cron", text: JSON.stringify({ name: { deep: true }, schedule: null, prompt: "x".repeat(200_000) }) },
    { path: "/api/command", text: nested },
  ];
  const post = (body) =>
    new Promise((resolve) => {
      const req = http.request(
        sim.url + body.path,
        {
          method: "POST",
          agent,
          headers: {
            Authorization: `Bearer ${sim.token}`,
            "Content-Type": "application/json",
            "Content-Length": Buffer.byteLength(body.text),
          },
        },
        (res) => {
          res.resume();
          res.on("end", () => resolve(res.statusCode));
        },
      );
      req.on("error", () => resolve(0));
      req.end(body.text);
    });
  const samples = [await rssMb(sim.child.pid)];
  const statuses = new Map();
  let sent = 0;
  const until = Date.now() + SECONDS * 1000;
  const sampler = setInterval(() => void rssMb(sim.child.pid).then((mb) => samples.push(mb)), 5000);
  await Promise.all(
    Array.from({ length: CLIENTS }, async (_, client) => {
      for (let i = client; Date.now() < until; i++) {
        const status = await post(bodies[i % bodies.length]);
        statuses.set(status, (statuses.get(status) ?? 0) + 1);
        sent += 1;
      }
    }),
  );
  clearInterval(sampler);
  samples.push(await rssMb(sim.child.pid));
  const { status } = await request(sim, "GET", "/api/tasks?active=false");
  const half = samples.slice(Math.floor(samples.length / 2));
  return {
    sent,
    statuses: [...statuses].map(([code, n]) => `${code}×${n}`).join(", "),
    first: samples[0],
    peak: Math.max(...samples),
    secondHalfSpread: Math.max(...half) - Math.min(...half),
    last: samples.at(-1),
    stillAnswers: status === 200,
  };
}

/**
 * Four stream clients that shake hands and then read nothing while 20,000 records of 1 kB go out
 * (20 MB to each). The simulator must not buffer without end for them, and once they are gone it
 * must let go of what it held: memory after they left is compared with memory before they came.
 */
async function idleStreamClients(sim) {
  const CLIENTS = 4;
  const RECORDS = 20_000;
  const BURST = 500;
  const before = await rssMb(sim.child.pid);
  const { text } = await request(sim, "GET", "/api/events?since=0&limit=1");
  const since = JSON.parse(text)[0]?.seq ?? 0;
  const clients = await Promise.all(
    Array.from({ length: CLIENTS }, async () => {
      const ws = new WebSocket(sim.url.replace("http", "ws") + "/ws/events", { headers: { Origin: "zul://app" } });
      await new Promise((resolve, reject) => {
        ws.once("open", resolve);
        ws.once("error", reject);
      });
      ws.on("error", () => undefined);
      ws.send(JSON.stringify({ token: sim.token, since }));
      // From here on the client reads nothing: what the simulator sends it piles up.
      ws._socket.pause();
      return ws;
    }),
  );
  let peak = before;
  const payload = { id: "task-bench", note: "n".repeat(1000) };
  for (let sent = 0; sent < RECORDS; sent += BURST) {
    await request(sim, "POST", "/_test/emit", { type: "task.progress", payload, count: BURST });
    peak = Math.max(peak, await rssMb(sim.child.pid));
  }
  await sleep(1000);
  peak = Math.max(peak, await rssMb(sim.child.pid));
  // Reading again shows whether the simulator closed them: a dropped client then sees its close.
  const closed = clients.map(
    (ws) => new Promise((resolve) => (ws.readyState === WebSocket.CLOSED ? resolve() : ws.once("close", resolve))),
  );
  for (const ws of clients) ws._socket.resume();
  const dropped = (
    await Promise.all(closed.map((c) => Promise.race([c.then(() => 1), sleep(3000).then(() => 0)])))
  ).reduce((sum, one) => sum + one, 0);
  for (const ws of clients) ws.terminate();
  await sleep(3000);
  const after = await rssMb(sim.child.pid);
  return { clients: CLIENTS, records: RECORDS, before, peak, after, dropped };
}

/**
 * 200 records of 900 kB each (one request each, so each holds its own payload) with no client
 * reading: the log keeps the newest 5,000 records, and must not keep 5,000 of these (goal: what a
 * replay from the first of them gets fits the log's 8 MB, and ends with the newest). Memory before
 * and after is shown too; it also holds what the parser freed and the heap has not given back.
 */
async function hugeRecords(sim) {
  const RECORDS = 200;
  const payload = { blob: "h".repeat(900 * 1024) };
  const before = await rssMb(sim.child.pid);
  let first = 0;
  let last = 0;
  for (let i = 0; i < RECORDS; i++) {
    const { text } = await request(sim, "POST", "/_test/emit", { type: "task.progress", payload });
    last = JSON.parse(text).seq;
    first ||= last;
  }
  await sleep(2000);
  const after = await rssMb(sim.child.pid);
  const { text } = await request(sim, "GET", `/api/events?since=${first}&limit=${RECORDS}`);
  const replay = JSON.parse(text).map((record) => record.seq);
  return { records: RECORDS, before, after, kept: replay.length, endsWithNewest: replay.at(-1) === last };
}

const root = await mkdtemp(path.join(os.tmpdir(), "zul-bench-"));
await mkdir(path.join(root, "control-plane"));
const sim = await startSimulator(root);
const verdict = (ok) => (ok ? "meets goal" : "MISSES goal");
try {
  const idle = await idleMemory(sim);
  console.log(`idle RSS: ${idle.toFixed(1)} MB (goal ≤ ${GOALS.idleRssMb} MB) — ${verdict(idle <= GOALS.idleRssMb)}`);
  const readless = await idleStreamClients(sim);
  const readlessGrowth = ((readless.after - readless.before) / readless.before) * 100;
  console.log(
    `${readless.clients} stream clients that read nothing, ${readless.records} records of 1 kB: RSS ${readless.before.toFixed(0)} → ` +
      `peak ${readless.peak.toFixed(0)} → ${readless.after.toFixed(0)} MB after they left (${readlessGrowth >= 0 ? "+" : ""}${readlessGrowth.toFixed(0)} %, ` +
      `goal: within ${GOALS.idleClientsPercent} %); ${readless.dropped} of them dropped by the simulator — ` +
      verdict(Math.abs(readlessGrowth) <= GOALS.idleClientsPercent),
  );
  const huge = await hugeRecords(sim);
  console.log(
    `${huge.records} records of 900 kB, no client: RSS ${huge.before.toFixed(0)} → ${huge.after.toFixed(0)} MB ` +
      `; a replay from the first of them gets the ${huge.kept} still kept` +
      `${huge.endsWithNewest ? ", ending with the newest" : ", NOT ending with the newest"} ` +
      `(goal: at most ${GOALS.hugeRecordsKept}, ending with the newest) — ` +
      verdict(huge.kept <= GOALS.hugeRecordsKept && huge.endsWithNewest),
  );
  const events = await eventThroughput(sim);
  console.log(
    `events to one client: median ${Math.round(events.median)}/s, slowest batch ${Math.round(events.slowest)}/s ` +
      `(goal ≥ ${GOALS.eventsPerSecond}/s) — ${verdict(events.slowest >= GOALS.eventsPerSecond)}`,
  );
  console.log(
    `  RSS after first batch ${events.rssFirst.toFixed(1)} MB, after 100,000 events ${events.rssLast.toFixed(1)} MB`,
  );
  const latency = await getLatency(sim);
  console.log(
    `GET latency, 10 concurrent clients, ${latency.count} requests: p50 ${latency.p50.toFixed(2)} ms, ` +
      `p95 ${latency.p95.toFixed(2)} ms, p99 ${latency.p99.toFixed(2)} ms (goal p95 < ${GOALS.p95Ms} ms) — ${verdict(latency.p95 < GOALS.p95Ms)}`,
  );
  const bad = await badBodies(sim);
  const growth = bad.peak - bad.first;
  console.log(
    `50 clients posting bad and 1 MB nested bodies for 60 s (${bad.sent} requests: ${bad.statuses}): ` +
      `RSS ${bad.first.toFixed(0)} → peak ${bad.peak.toFixed(0)} → ${bad.last.toFixed(0)} MB, ` +
      `second half within ${bad.secondHalfSpread.toFixed(0)} MB (goal: growth ≤ ${GOALS.badBodiesGrowthMb} MB and still answering) — ` +
      verdict(growth <= GOALS.badBodiesGrowthMb && bad.stillAnswers),
  );
  const floor = await baselineLatency();
  console.log(
    `  bare Node HTTP server on this machine now: p50 ${floor.p50.toFixed(2)} ms, p95 ${floor.p95.toFixed(2)} ms`,
  );
  console.log(
    `  simulator CPU per GET: ${(latency.cpuPerRequest * 1000).toFixed(0)} µs; load average ${os.loadavg()[0].toFixed(2)} on ${os.cpus().length} cores`,
  );
} finally {
  sim.child.kill("SIGTERM");
  await new Promise((resolve) => sim.child.once("exit", resolve));
  agent.destroy();
  await rm(root, { recursive: true, force: true });
}
