import { HttpError } from "../http.js";
import type { RemoteChatMessage, RemoteSession } from "./types.js";
import type { World } from "./world.js";

/** Seconds without interaction after which a remote-control session ends by itself (twenty minutes). */
export const IDLE_TIMEOUT = 1200;

export interface RemoteRequest {
  viewer_name?: string;
  from_device_id?: string;
  requested_mode?: string;
  idle_timeout?: number;
}

/** Remote-control requests from paired devices and the sessions the user allowed. */
export class Remote {
  constructor(private readonly world: World) {}

  private get data() {
    return this.world.data;
  }

  request(fields: RemoteRequest): RemoteSession {
    const phone = this.data.devices.find((d) => d.admin) ?? this.data.devices.find((d) => !d.self);
    const mode = fields.requested_mode === "view" ? "view" : "control";
    const now = this.world.now();
    const session: RemoteSession = {
      id: this.world.id("remote"),
      state: "pending",
      viewer_name: fields.viewer_name ?? phone?.name ?? "Phone",
      from_device_id: fields.from_device_id ?? phone?.id ?? "dev-phone",
      requested_mode: mode,
      mode,
      idle_timeout: fields.idle_timeout ?? IDLE_TIMEOUT,
      last_activity: now,
      idle_left: fields.idle_timeout ?? IDLE_TIMEOUT,
      requested_at: now,
    };
    this.world.change(
      "remote.requested",
      { id: session.id, viewer_name: session.viewer_name, requested_mode: mode },
      (data) => data.remote_requests.push(session),
    );
    return session;
  }

  /** Pending requests and running sessions with their idle countdown; idle sessions end here. */
  list(): RemoteSession[] {
    this.sweep();
    const now = this.world.clock.now();
    return [...this.data.remote_requests, ...this.data.remote_sessions.filter((s) => s.state === "active")].map(
      (s) => ({
        ...s,
        idle_left: s.state === "active" ? idleLeft(s, now) : s.idle_left,
      }),
    );
  }

  /** Ends every active session whose idle time has run out. */
  sweep(): void {
    const now = this.world.clock.now();
    for (const session of this.data.remote_sessions) {
      if (session.state === "active" && idleLeft(session, now) <= 0) this.finish(session, "idle");
    }
  }

  decide(id: string, allow: boolean, mode: string | null): void {
    const request = this.data.remote_requests.find((r) => r.id === id);
    if (!request) throw new HttpError(404, `remote request ${id} not found or already answered`);
    if (allow && mode !== "control" && mode !== "view") throw new HttpError(422, "mode must be control or view");
    const now = this.world.clock.now();
    this.world.change(allow ? "remote.started" : "remote.declined", { id, mode: allow ? mode : null }, (data) => {
      data.remote_requests = data.remote_requests.filter((r) => r !== request);
      if (!allow) return;
      data.remote_sessions.push({
        ...request,
        state: "active",
        mode: mode as string,
        last_activity: now,
        idle_left: request.idle_timeout,
      });
    });
    if (allow) this.post(id, request.from_device_id, "Thanks! I can see the screen now.");
  }

  end(id: string): void {
    const session = this.active(id);
    this.finish(session, "user");
  }

  chat(id: string): RemoteChatMessage[] {
    this.session(id);
    return this.data.remote_chat.filter((m) => m.session_id === id);
  }

  /** A chat line from this PC; writing counts as interaction and restarts the idle countdown. */
  say(id: string, body: string): RemoteChatMessage {
    const session = this.active(id);
    const self = this.data.devices.find((d) => d.self);
    session.last_activity = this.world.clock.now();
    return this.post(id, self?.id ?? "dev-self", body);
  }

  private post(sessionId: string, from: string, body: string): RemoteChatMessage {
    const message: RemoteChatMessage = {
      id: this.world.id("rmsg"),
      session_id: sessionId,
      body,
      from_device_id: from,
      at: this.world.now(),
    };
    this.world.change("remote.chat", { id: sessionId, message_id: message.id }, (data) =>
      data.remote_chat.push(message),
    );
    return message;
  }

  private session(id: string): RemoteSession {
    const found =
      this.data.remote_sessions.find((s) => s.id === id) ?? this.data.remote_requests.find((s) => s.id === id);
    if (!found) throw new HttpError(404, `remote session ${id} not found`);
    return found;
  }

  private active(id: string): RemoteSession {
    const session = this.session(id);
    if (session.state !== "active") throw new HttpError(409, `remote session ${id} is not running`);
    return session;
  }

  private finish(session: RemoteSession, why: string): void {
    this.world.change("remote.ended", { id: session.id, why }, () => {
      session.state = "ended";
      session.idle_left = 0;
    });
  }
}

/** Whole seconds left, rounded up: a session with any time left still shows at least 1. */
function idleLeft(session: RemoteSession, now: number): number {
  // A session a test put in without its times keeps the countdown it was given.
  if (typeof session.last_activity !== "number") return session.idle_left ?? IDLE_TIMEOUT;
  const timeout = typeof session.idle_timeout === "number" ? session.idle_timeout : IDLE_TIMEOUT;
  return Math.max(0, Math.ceil(timeout - (now - session.last_activity)));
}
