import type { NetworkInterfaceInfo } from "node:os";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { phoneAddress, type Interfaces } from "./phone-address.js";
import type { EventRecord } from "./events.js";
import { IDLE_TIMEOUT } from "./world/remote.js";
import { startHarness, type Harness } from "./test/harness.js";

let h: Harness;

beforeAll(async () => {
  h = await startHarness();
});
afterAll(() => h.close());
beforeEach(() => h.ok("POST", "/_test/reset"));

const advance = (seconds: number) => h.ok("POST", "/_test/advance", { seconds });
const task = async (id: string) =>
  (await h.ok("GET", "/api/tasks?active=false")).find((t: { id: string }) => t.id === id);
const eventsSince = async (seq: number): Promise<EventRecord[]> => h.ok("GET", `/api/events?since=${seq}&limit=1000`);
const lastSeq = async () => ((await h.ok("GET", "/api/events?since=0&limit=1")) as EventRecord[])[0]?.seq ?? 0;

describe("a typed command", () => {
  test("lands in a new conversation, runs a task to COMPLETED with events, and appends the reply", async () => {
    const start = await lastSeq();
    const result = await h.ok("POST", "/api/command", { content: "How is my day looking?", input_mode: "text" });
    expect(result).toMatchObject({ routed: "chat", conversation_id: expect.any(String), task_id: expect.any(String) });
    expect((await task(result.task_id)).state).toBe("EXECUTING");

    await advance(5);
    expect((await task(result.task_id)).state).toBe("COMPLETED");
    const changes = (await eventsSince(start))
      .filter((e) => e.type === "task.state_changed" && e.payload["id"] === result.task_id)
      .map((e) => e.payload["to"]);
    expect(changes).toEqual(["VERIFYING", "COMPLETED"]);

    const messages = await h.ok("GET", `/api/conversations/${result.conversation_id}/messages?limit=80`);
    expect(messages.map((m: { role: string }) => m.role)).toEqual(["user", "assistant"]);
    expect(messages[0].content).toBe("How is my day looking?");
    const list = await h.ok("GET", "/api/conversations");
    expect(list[0]).toMatchObject({ id: result.conversation_id, last_message: expect.any(String) });
  });

  test("continues the conversation named in the query", async () => {
    const before = (await h.ok("GET", "/api/conversations/conv-agent/messages?limit=80")).length;
    const result = await h.ok("POST", "/api/command?conversation_id=conv-agent", {
      content: "thanks",
      input_mode: "text",
    });
    expect(result.conversation_id).toBe("conv-agent");
    expect(await h.ok("GET", "/api/conversations/conv-agent/messages?limit=80")).toHaveLength(before + 1);
  });

  test.each([
    ["Give me today’s report", "report", { text: expect.stringContaining("\n") }],
    ["What is on my screen?", "screen", { path: expect.stringMatching(/\.png$/) }],
    [
      "What am I working on?",
      "pc_context",
      { active_window: { process: expect.any(String), title: expect.any(String) } },
    ],
    ["open billing", "open_workspace", { status: "completed", workspace: "billing" }],
    ["open notepad", "open_app", { status: "completed" }],
    ["open photoshop", "open_app", { status: "pending_approval" }],
    ["Investigate the checkout bug in alex-site", "claude", { status: "started", workspace: "alex-site" }],
    ["Implement dark mode in alex-site", "claude", { status: "pending_approval", workspace: "alex-site" }],
    ["Fetch the WhatsApp chat", "fetch_chat", { messages: expect.any(Array) }],
    ["Tell me a joke", "chat", {}],
  ])("%s routes as %s", async (content, routed, members) => {
    const result = await h.ok("POST", "/api/command", { content, input_mode: "text" });
    expect(result).toMatchObject({ routed, ...members });
  });

  test("an app that policy forbids is refused with reasons, and its task fails", async () => {
    const answer = await h.call("POST", "/api/command", { content: "open regedit", input_mode: "text" });
    expect(answer.status).toBe(403);
    expect(answer.body.detail).toEqual({
      detail: expect.any(String),
      reasons: [expect.any(String), expect.any(String)],
    });
    const [newest] = await h.ok("GET", "/api/tasks?active=false");
    expect(newest).toMatchObject({ title: "open regedit", state: "FAILED" });
  });

  test("running a skill whose name holds another keyword is still a skill run", async () => {
    const uses = async () =>
      (await h.ok("GET", "/api/skills")).skills.find((s: { name: string }) => s.name === "morning-brief").uses;
    const before = await uses();
    const result = await h.ok("POST", "/api/command", { content: "Use the morning-brief skill.", input_mode: "text" });
    expect(result.routed).toBe("chat");
    expect(await uses()).toBe(before + 1);
  });

  test("a report has at least five lines, so its spoken summary has something to say", async () => {
    const { text } = await h.ok("POST", "/api/command", { content: "report please", input_mode: "text" });
    expect(text.split("\n").length).toBeGreaterThanOrEqual(5);
  });

  test("a screen command's capture is served as a PNG and announced", async () => {
    const start = await lastSeq();
    const { path } = await h.ok("POST", "/api/command", { content: "screen", input_mode: "text" });
    const name = path.split(/[\\/]/).pop();
    const image = await h.call("GET", `/api/screen/${name}`);
    expect(image.status).toBe(200);
    expect(image.headers.get("content-type")).toBe("image/png");
    const announced = (await eventsSince(start)).find((e) => e.type === "screenshot.available");
    expect(announced?.payload).toMatchObject({ path });
  });
});

describe("approval gating", () => {
  async function gatedOpen() {
    const result = await h.ok("POST", "/api/command", { content: "open photoshop", input_mode: "text" });
    const approval = (await h.ok("GET", "/api/approvals")).find(
      (a: { task_id: string }) => a.task_id === result.task_id,
    );
    return { result, approval };
  }

  test("the action waits in WAITING_APPROVAL with an approval the panel can draw", async () => {
    const { result, approval } = await gatedOpen();
    expect((await task(result.task_id)).state).toBe("WAITING_APPROVAL");
    expect(approval).toMatchObject({ id: expect.any(String), tool: "apps", action: "open photoshop", risk: "LOW" });
    expect(approval).not.toHaveProperty("effect");
  });

  test("approving completes the action; rejecting fails it; a second decision is refused", async () => {
    const first = await gatedOpen();
    await h.ok("POST", `/api/approvals/${first.approval.id}`, { approve: true, decided_by: "desktop-user" });
    await advance(5);
    expect((await task(first.result.task_id)).state).toBe("COMPLETED");
    expect((await h.ok("GET", "/_test/world")).apps.opened).toContain("photoshop");

    const second = await gatedOpen();
    await h.ok("POST", `/api/approvals/${second.approval.id}`, { approve: false, decided_by: "desktop-user" });
    expect((await task(second.result.task_id)).state).toBe("FAILED");
    expect((await h.ok("GET", "/api/approvals")).map((a: { id: string }) => a.id)).not.toContain(second.approval.id);

    const again = await h.call("POST", `/api/approvals/${second.approval.id}`, { approve: true });
    expect(again.status).toBe(404);
  });

  test.each([
    ["chat send", "POST", "/api/chat/send", { text: "On my way", conversation_id: "conv-web" }],
    ["freelancer submit", "POST", "/api/freelancer/submit", { text: "My proposal" }],
    ["checkpoint restore", "POST", "/api/checkpoints/restore", { project: "billing", checkpoint_id: "cp-9" }],
    [
      "IMPLEMENT task",
      "POST",
      "/api/claude/tasks",
      { workspace: "ws-site", prompt: "Add a footer", mode: "IMPLEMENT" },
    ],
  ])("%s answers pending_approval and raises an approval", async (_name, method, path, body) => {
    const before = (await h.ok("GET", "/api/approvals")).length;
    expect(await h.ok(method, path, body)).toMatchObject({ status: "pending_approval" });
    expect(await h.ok("GET", "/api/approvals")).toHaveLength(before + 1);
  });

  test("an approved chat send appears in the web chat", async () => {
    const { approval_id } = await h.ok("POST", "/api/chat/send", { text: "See you at 3", conversation_id: "conv-web" });
    await h.ok("POST", `/api/approvals/${approval_id}`, { approve: true, decided_by: "desktop-user" });
    await advance(5);
    const fetched = await h.ok("POST", "/api/chat/fetch");
    expect(fetched.messages.at(-1)).toMatchObject({ direction: "out", text: "See you at 3" });
  });
});

describe("Claude runs", () => {
  test("a run goes from running to completed with claude events, then its task completes", async () => {
    const start = await lastSeq();
    const { run_id, task_id } = await h.ok("POST", "/api/claude/tasks", {
      workspace: "ws-site",
      prompt: "Why is checkout slow?",
      mode: "INVESTIGATE",
    });
    const running = (await h.ok("GET", "/api/claude/runs")).find((r: { run_id: string }) => r.run_id === run_id);
    expect(running).toMatchObject({ status: "running", task_id, mode: "INVESTIGATE" });
    await advance(10);
    const done = (await h.ok("GET", "/api/claude/runs")).find((r: { run_id: string }) => r.run_id === run_id);
    expect(done).toMatchObject({ status: "completed", tool_calls: expect.any(Number) });
    expect(done.tool_calls).toBeGreaterThan(0);
    expect((await task(task_id)).state).toBe("COMPLETED");
    const types = (await eventsSince(start)).map((e) => e.type);
    expect(types).toEqual(expect.arrayContaining(["claude.started", "claude.output", "claude.completed"]));
  });

  test("stopping a running run cancels its task; stopping it again is a conflict", async () => {
    const { run_id, task_id } = await h.ok("POST", "/api/claude/tasks", {
      workspace: "ws-site",
      prompt: "Look around",
      mode: "PLAN",
    });
    expect(await h.ok("POST", `/api/claude/runs/${run_id}/stop`)).toMatchObject({ status: "stopped" });
    expect((await task(task_id)).state).toBe("CANCELLED");
    expect((await h.call("POST", `/api/claude/runs/${run_id}/stop`)).status).toBe(409);
  });

  test("stopping an IMPLEMENT run that waits for approval withdraws the approval, and the run stays stopped", async () => {
    const { run_id, task_id } = await h.ok("POST", "/api/claude/tasks", {
      workspace: "ws-billing",
      prompt: "Rename the exporter",
      mode: "IMPLEMENT",
    });
    const waiting = (await h.ok("GET", "/api/approvals")).find((a: { task_id: string }) => a.task_id === task_id);
    expect(waiting).toBeDefined();
    await h.ok("POST", `/api/claude/runs/${run_id}/stop`);
    expect((await h.ok("GET", "/api/approvals")).map((a: { id: string }) => a.id)).not.toContain(waiting.id);
    // A decision that arrives late finds nothing to approve and starts nothing.
    expect((await h.call("POST", `/api/approvals/${waiting.id}`, { approve: true })).status).toBe(404);
    await advance(10);
    const run = (await h.ok("GET", "/api/claude/runs")).find((r: { run_id: string }) => r.run_id === run_id);
    expect(run).toMatchObject({ status: "stopped", tool_calls: 0 });
    expect((await task(task_id)).state).toBe("CANCELLED");
  });

  test("each step of a run is a claude progress record, so the panel re-reads the runs", async () => {
    const start = await lastSeq();
    await h.ok("POST", "/api/claude/tasks", { workspace: "ws-site", prompt: "Look", mode: "PLAN" });
    await advance(2);
    const types = (await eventsSince(start)).map((e) => e.type);
    expect(types).toContain("claude.progress");
    expect(types.some((type) => type.startsWith("run."))).toBe(false);
  });
});

describe("pairing", () => {
  test("an offer carries a real QR code and a code that stops working once it expires", async () => {
    const offer = await h.ok("POST", "/api/devices/pairing?mode=join");
    expect(offer).toMatchObject({ kind: "join", code: expect.stringMatching(/^[A-Z2-9]{6}$/), expires_in: 180 });
    expect(offer.qr_svg).toMatch(/^<svg[\s\S]*<\/svg>\s*$/);
    await advance(181);
    const late = await h.call("POST", "/api/devices/pairing/claim", { code: offer.code, name: "Old phone" });
    expect(late.status).toBe(410);
    expect(late.body.detail).toMatchObject({ detail: expect.any(String), next_step: expect.any(String) });
  });

  test("a code used in time pairs the device, logs it and emits device.paired", async () => {
    const start = await lastSeq();
    const offer = await h.ok("POST", "/api/devices/pairing?mode=new");
    await advance(60);
    const device = await h.ok("POST", "/api/devices/pairing/claim", {
      code: offer.code,
      name: "Galaxy Tab",
      device_type: "tablet",
    });
    expect((await h.ok("GET", "/api/devices")).map((d: { name: string }) => d.name)).toContain("Galaxy Tab");
    expect((await h.ok("GET", "/api/devices/log?limit=80"))[0]).toMatchObject({
      event: "paired",
      device_id: device.id,
    });
    expect((await eventsSince(start)).map((e) => e.type)).toContain("device.paired");
  });

  test("a downloaded code is a PNG file in the user's Downloads, named by a Windows path", async () => {
    const saved = await h.ok("POST", "/api/devices/pairing/download");
    expect(saved.path).toMatch(/^C:\\Users\\alex\\Downloads\\zul-pairing-[A-Z2-9]{6}\.png$/);
    expect(saved.expires_in).toBeGreaterThan(0);
    const downloads = h.sim.sim.sandbox.places.find((place) => place.name === "Downloads")?.path ?? "";
    const listing = await h.ok("GET", `/api/files/list?path=${encodeURIComponent(downloads)}`);
    const name = saved.path.split("\\").pop();
    expect(listing.entries.find((e: { name: string }) => e.name === name)).toMatchObject({ kind: "file" });
  });
});

describe("removing a device", () => {
  test("logs the removal under the event name the panel labels and drops the device", async () => {
    await h.ok("POST", "/api/devices/dev-pixel/revoke");
    expect((await h.ok("GET", "/api/devices")).map((d: { id: string }) => d.id)).not.toContain("dev-pixel");
    expect((await h.ok("GET", "/api/devices/log?limit=80"))[0]).toMatchObject({
      event: "removed",
      name: "Pixel 8",
      device_id: "dev-pixel",
      still_paired: false,
    });
  });

  test("the admin phone goes only when marked lost", async () => {
    expect((await h.call("POST", "/api/devices/dev-admin-phone/revoke")).status).toBe(409);
    await h.ok("POST", "/api/devices/dev-admin-phone/revoke", { lost: true });
    expect((await h.ok("GET", "/api/devices/log?limit=80"))[0]).toMatchObject({ event: "removed" });
  });
});

describe("handing work over", () => {
  test("moves the working task to the other computer; the computer the work is on is refused", async () => {
    const moved = await h.ok("POST", "/api/handoff", { to: "ALEX-LAPTOP" });
    expect(moved).toEqual({ device: "ALEX-LAPTOP", workspace: expect.any(String) });
    const working = (await h.ok("GET", "/api/tasks?active=false")).filter(
      (t: { state: string; workspace: string | null }) => t.state === "EXECUTING" && t.workspace,
    );
    expect(working[0]?.device).toBe("ALEX-LAPTOP");
    expect((await h.call("POST", "/api/handoff", { to: "ALEX-DESKTOP" })).status).toBe(409);
    const back = await h.call("POST", "/api/handoff", { to: "ALEX-DESKTOP" }, { "X-ZUL-Target": "ALEX-LAPTOP" });
    expect(back.status).toBe(200);
    const refused = await h.call("POST", "/api/handoff", { to: "ALEX-LAPTOP" }, { "X-ZUL-Target": "ALEX-LAPTOP" });
    expect(refused.body.detail).toEqual({ detail: "The work is already on ALEX-LAPTOP." });
  });
});

describe("the phone app link", () => {
  const info = (address: string, internal = false, family = "IPv4") =>
    ({ address, family, internal, netmask: "", mac: "", cidr: null }) as NetworkInterfaceInfo;
  const LOOPBACK_ONLY = { lo: [info("127.0.0.1", true), info("::1", true, "IPv6")] };
  let real: () => Interfaces;
  beforeEach(() => {
    real = h.sim.sim.networkInterfaces;
    // Only the loopback, unless a test says otherwise: no test sends anything beyond this machine.
    h.sim.sim.networkInterfaces = () => LOOPBACK_ONLY;
  });
  afterEach(() => {
    h.sim.sim.networkInterfaces = real;
  });

  test("names an address of this machine a phone could reach, with the simulator's port", async () => {
    h.sim.sim.networkInterfaces = () => ({
      ...LOOPBACK_ONLY,
      docker0: [info("169.254.10.2")],
      tailscale0: [info("100.101.7.3")],
      wlan0: [info("fe80::1", false, "IPv6"), info("192.168.1.23")],
    });
    const { url, qr_svg } = await h.ok("GET", "/api/apk");
    expect(url).toMatch(new RegExp(`^http://192\\.168\\.1\\.23:${h.sim.port}/apk/[\\w-]+$`));
    expect(qr_svg).toContain("<svg");
  });

  test.each([
    ["a home network before an overlay one", { a: [info("100.64.0.9")], b: [info("10.0.0.5")] }, "10.0.0.5"],
    ["an overlay network when it is the only one", { a: [info("100.64.0.9")] }, "100.64.0.9"],
    ["any other address before none", { a: [info("203.0.113.8")], b: [info("169.254.1.1")] }, "203.0.113.8"],
    [
      "none: loopback, link-local and IPv6 only",
      { lo: [info("127.0.0.1", true)], b: [info("fe80::2", false, "IPv6")] },
      null,
    ],
  ])("phoneAddress picks %s", (_, interfaces, expected) => {
    expect(phoneAddress(interfaces)).toBe(expected);
  });

  test("is served once, without the token, with the package's size", async () => {
    const { url, bytes } = await h.ok("GET", "/api/apk");
    expect(url).toMatch(new RegExp(`^${h.sim.url}/apk/[\\w-]+$`));
    const first = await fetch(url);
    expect(first.status).toBe(200);
    expect(first.headers.get("content-type")).toBe("application/vnd.android.package-archive");
    expect((await first.arrayBuffer()).byteLength).toBe(bytes);
    expect((await fetch(url)).status).toBe(404);
  });

  test("expires with the world's clock, and a guessed link is not served", async () => {
    const { url, expires_in } = await h.ok("GET", "/api/apk");
    await advance(expires_in + 1);
    expect((await fetch(url)).status).toBe(410);
    expect((await fetch(`${h.sim.url}/apk/guessed`)).status).toBe(404);
  });
});

describe("remote control", () => {
  test("a request waits, is allowed, counts idle time down and ends when it runs out", async () => {
    const request = await h.ok("POST", "/_test/remote-request", {
      viewer_name: "Alex’s iPhone",
      requested_mode: "control",
    });
    expect(await h.ok("GET", "/api/remote")).toEqual([
      expect.objectContaining({
        id: request.id,
        state: "pending",
        viewer_name: "Alex’s iPhone",
        requested_mode: "control",
      }),
    ]);
    await h.ok("POST", `/api/remote/${request.id}/decide`, { allow: true, mode: "view" });
    const [active] = await h.ok("GET", "/api/remote");
    expect(active).toMatchObject({ state: "active", mode: "view", idle_left: IDLE_TIMEOUT });

    await advance(100);
    expect((await h.ok("GET", "/api/remote"))[0].idle_left).toBe(IDLE_TIMEOUT - 100);
    await h.ok("POST", `/api/remote/${request.id}/chat`, { body: "  hello  " });
    expect((await h.ok("GET", "/api/remote"))[0].idle_left).toBe(IDLE_TIMEOUT);
    const chat = await h.ok("GET", `/api/remote/${request.id}/chat`);
    expect(chat.at(-1)).toMatchObject({ body: "hello", from_device_id: "dev-desktop" });

    await advance(IDLE_TIMEOUT + 1);
    expect(await h.ok("GET", "/api/remote")).toEqual([]);
  });

  test("declining drops the request; an unknown session is 404", async () => {
    const request = await h.ok("POST", "/_test/remote-request", {});
    await h.ok("POST", `/api/remote/${request.id}/decide`, { allow: false });
    expect(await h.ok("GET", "/api/remote")).toEqual([]);
    expect((await h.call("POST", `/api/remote/${request.id}/end`)).status).toBe(404);
  });
});

describe("schedules", () => {
  test("a job gets its next run and runs when the clock passes it", async () => {
    const job = await h.ok("POST", "/api/cron", {
      name: "Stretch",
      schedule: "every 2 hours",
      prompt: "Remind me to stretch",
    });
    const now = (await h.ok("POST", "/_test/advance", { seconds: 0 })).now;
    expect(job.next_run).toBeCloseTo(now + 7200, -1);
    await advance(7201);
    const after = (await h.ok("GET", "/api/cron")).jobs.find((j: { id: string }) => j.id === job.id);
    expect(after.next_run).toBeCloseTo(job.next_run + 7200, -1);
    expect((await h.ok("GET", "/api/tasks?active=false")).some((t: { title: string }) => t.title === "Stretch")).toBe(
      true,
    );
  });

  test("pause, resume and remove change the job list", async () => {
    await h.ok("POST", "/api/cron/cron-1/pause");
    expect((await h.ok("GET", "/api/cron")).jobs[0].state).toBe("paused");
    await h.ok("POST", "/api/cron/cron-1/resume");
    expect((await h.ok("GET", "/api/cron")).jobs[0].state).toBe("active");
    await h.ok("DELETE", "/api/cron/cron-1");
    expect((await h.ok("GET", "/api/cron")).jobs.map((j: { id: string }) => j.id)).not.toContain("cron-1");
  });

  test.each([["every day at 25:00"], ["whenever"], ["61 * * * *"], ["2001-01-01T09:00"]])(
    "the schedule %s is refused with 422",
    async (schedule) => {
      const answer = await h.call("POST", "/api/cron", { name: "x", schedule, prompt: "y" });
      expect(answer.status).toBe(422);
      expect(answer.body).toEqual({ detail: expect.any(String) });
    },
  );
});

describe("the VS Code chat", () => {
  const messagesOf = async (session: string): Promise<string[]> =>
    (await h.ok("GET", `/api/vscode/chat?limit=60&session=${session}`)).messages.map((m: { text: string }) => m.text);

  test("a message goes to the chat the user chose, not the newest one of that agent", async () => {
    const answer = await h.ok("POST", "/api/vscode/send", {
      text: "look again",
      agent: "claude",
      session: "sess-site",
    });
    expect(answer).toMatchObject({ sent: true });
    expect((await messagesOf("sess-site")).at(-1)).toBe("look again");
    expect(await messagesOf("sess-billing")).not.toContain("look again");
  });

  test("without a chosen chat it goes to the newest chat of the agent; a chat that closed takes nothing", async () => {
    await h.ok("POST", "/api/vscode/send", { text: "to the newest", agent: "claude" });
    expect((await messagesOf("sess-billing")).at(-1)).toBe("to the newest");
    const gone = await h.ok("POST", "/api/vscode/send", { text: "lost?", agent: "claude", session: "sess-gone" });
    expect(gone).toEqual({ sent: false, queued: false, reason: "That VS Code chat is no longer open." });
  });
});

describe("engine, skills and memory", () => {
  test("pause and resume show in the engine and emit estop events", async () => {
    const start = await lastSeq();
    await h.ok("POST", "/api/engine/pause", { reason: "paused from the panel" });
    expect(await h.ok("GET", "/api/engine")).toMatchObject({ paused: true, reason: "paused from the panel" });
    await h.ok("POST", "/api/engine/resume");
    expect(await h.ok("GET", "/api/engine")).toMatchObject({ paused: false });
    expect((await eventsSince(start)).map((e) => e.type)).toEqual(["estop.engaged", "estop.released"]);
  });

  test("a saved skill is listed; archiving moves it to the archived count", async () => {
    await h.ok("PUT", "/api/skills/water-plants", { description: "Remind me to water", body: "Every evening." });
    expect((await h.ok("GET", "/api/skills/water-plants")).prose).toBe("Every evening.");
    const before = (await h.ok("GET", "/api/engine")).skills.archived_count;
    await h.ok("POST", "/api/skills/water-plants/archive");
    const engine = await h.ok("GET", "/api/engine");
    expect(engine.skills.archived_count).toBe(before + 1);
    expect(engine.skills.skills.map((s: { name: string }) => s.name)).not.toContain("water-plants");
  });

  test("a skill name that is not lowercase words with hyphens is refused", async () => {
    expect((await h.call("PUT", "/api/skills/Water%20Plants", { description: "", body: "x" })).status).toBe(422);
  });
});

describe("reset", () => {
  test("reseeds the world while event numbers keep rising", async () => {
    await h.ok("POST", "/api/command", { content: "something new", input_mode: "text" });
    const before = await lastSeq();
    await h.ok("POST", "/_test/reset");
    const ids: string[] = (await h.ok("GET", "/api/tasks?active=false")).map((t: { id: string }) => t.id);
    expect(ids).toContain("task-1042");
    expect(ids.filter((id) => !/^task-10\d\d$/.test(id))).toEqual([]);
    expect(await lastSeq()).toBeGreaterThan(before);
  });

  test("work scheduled before a reset does not touch the new world", async () => {
    const { task_id } = await h.ok("POST", "/api/command", { content: "long job", input_mode: "text" });
    await h.ok("POST", "/_test/reset");
    const start = await lastSeq();
    await advance(10);
    expect((await eventsSince(start)).filter((e) => e.payload["id"] === task_id)).toEqual([]);
  });
});

describe("a paused engine", () => {
  test("holds new work back in QUEUED and starts it on resume", async () => {
    await h.ok("POST", "/api/engine/pause", { reason: "paused from the panel" });
    const { task_id } = await h.ok("POST", "/api/command", { content: "tidy my desktop", input_mode: "text" });
    const claude = await h.ok("POST", "/api/claude/tasks", { workspace: "ws-site", prompt: "Look", mode: "PLAN" });
    await advance(5);
    expect((await task(task_id)).state).toBe("QUEUED");
    expect(claude.status).toBe("queued");
    await h.ok("POST", "/api/engine/resume");
    await advance(10);
    expect((await task(task_id)).state).toBe("COMPLETED");
    expect((await task(claude.task_id)).state).toBe("COMPLETED");
  });
});

describe("memory", () => {
  test("asking ZUL to remember something updates memory and emits memory.updated", async () => {
    const start = await lastSeq();
    await h.ok("POST", "/api/command", {
      content: "Remember that Marta prefers calls after 15:00.",
      input_mode: "text",
    });
    await advance(5);
    expect((await h.ok("GET", "/api/memory")).memory).toContain("- Marta prefers calls after 15:00");
    expect((await eventsSince(start)).map((e) => e.type)).toContain("memory.updated");
  });
});
