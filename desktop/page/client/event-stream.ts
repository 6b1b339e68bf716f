/**
 * The control plane's event stream: one WebSocket subscription that reconnects for ever and loses
 * nothing while it was down. It keeps the newest sequence number seen and asks the control plane to
 * send what came after it; on the page's first connection it starts after the newest record the
 * control plane holds (the page shows what happens from now on); it sends the token in its first
 * message; and it decides in one place whether the control plane started again, whose numbers then
 * begin anew so the stream starts over from 0.
 *
 * How the live status uses it:
 *   new EventStream({ prepare: readLists, take: showRecord, down: showOffline }).start();
 * `prepare` runs before every connection (a failure there is the control plane's, shown and retried
 * after `PROBE_RETRY_MS`); every usable record goes to `take`, in order; `down` is told when the
 * stream is not running, with the failure's text when a connection could not begin.
 */
import panel from "../panel-constants.json";
import { ApiError, apiToken, giveUpPendingRequests, renewToken, statusRead, unreachableText } from "./api";
import { endpoint } from "./contract";
import { EventRecord } from "./records";
import { check, MISFIT } from "./schema";

export const EVENTS_URL = `ws://127.0.0.1:${panel.controlPlanePort}/ws/events`;
export const PROBE_RETRY_MS = 4000;
export const CLOSE_RETRY_MS = 3000;
/** A stream that has not opened by then is given up and tried again. */
export const OPEN_TIME_LIMIT_MS = 10_000;
/** The close code of a stream whose token the control plane refused. */
export const REFUSED_TOKEN_CLOSE = 1008;

export interface StreamHooks {
  /** Runs before every connection; a failure keeps the stream from opening and is retried. */
  prepare(): Promise<void>;
  /** One usable record of the stream, in the order it came. */
  take(record: EventRecord): void;
  /** The stream is not running: `error` is the failure's text when a connection could not begin. */
  down(error?: string): void;
}

/** What the control plane showed of itself: the newest record it holds, or the token it hands out. */
type Sighting = { readonly newest: number } | { readonly token: string };

/** Parses one stream message; answers null for anything that is not a usable record. */
export function parseRecord(text: unknown): EventRecord | null {
  if (typeof text !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const record = check(EventRecord, value, "stream");
  if (record === MISFIT) return null;
  const payload = (value as { payload?: unknown }).payload;
  if (record.type === "task.state_changed" && (typeof payload !== "object" || payload === null)) return null;
  return record;
}

export class EventStream {
  /** The newest record seen: the stream resumes after it. */
  #lastSeq = 0;
  /** Whether a probe has already answered: only the first one skips what was sent before the page started. */
  #probedBefore = false;
  /** The token of the last handshake. */
  #token = "";
  #started = false;
  #stopped = false;
  #retry: ReturnType<typeof setTimeout> | undefined;
  #socket: WebSocket | undefined;

  readonly #hooks: StreamHooks;

  constructor(hooks: StreamHooks) {
    this.#hooks = hooks;
  }

  /** Connects and keeps reconnecting; later calls do nothing. */
  start(): void {
    if (this.#started) return;
    this.#started = true;
    void this.#connect();
  }

  /** Test seam: nothing more is connected, taken or retried. */
  stop(): void {
    this.#stopped = true;
    clearTimeout(this.#retry);
    this.#socket?.close();
  }

  /**
   * The one rule for "the control plane started again": its numbers began anew below the last one
   * seen, or it hands out another token than at the last handshake. Whichever shows it first, the
   * stream then starts over from 0 instead of waiting for numbers it will not reach for a long time.
   */
  #sighted(seen: Sighting): void {
    const startedAgain =
      "newest" in seen ? seen.newest < this.#lastSeq : this.#token !== "" && seen.token !== this.#token;
    if (startedAgain) this.#lastSeq = 0;
    if ("token" in seen) this.#token = seen.token;
  }

  /**
   * The newest record the control plane holds. On the first connection the stream starts after it;
   * later it only shows whether the control plane started again. Otherwise the stream resumes after
   * the last record seen, so nothing sent while it was down is lost.
   */
  async #probe(): Promise<void> {
    const answer = await statusRead(endpoint("events", {}, { since: 0, limit: 1 }));
    const newest = answer[answer.length - 1]?.seq ?? 0;
    if (this.#probedBefore) this.#sighted({ newest });
    else this.#lastSeq = Math.max(this.#lastSeq, newest);
    this.#probedBefore = true;
  }

  #later(ms: number): void {
    if (this.#stopped) return;
    this.#retry = setTimeout(() => void this.#connect(), ms);
  }

  async #connect(): Promise<void> {
    if (this.#stopped) return;
    try {
      await this.#hooks.prepare();
      await this.#probe();
    } catch (error) {
      if (this.#stopped) return;
      // Nothing came back (refused, or not in time): the control plane is not working, and nothing
      // else waits for it either. Any other answer is shown as it is.
      const silent = error instanceof ApiError && error.status === 0;
      if (silent) giveUpPendingRequests();
      this.#hooks.down(silent ? unreachableText() : error instanceof ApiError ? error.message : String(error));
      this.#later(PROBE_RETRY_MS);
      return;
    }
    this.#follow();
  }

  #follow(): void {
    if (this.#stopped) return;
    let closed = false;
    let sentToken = "";
    const closedNow = (code?: number): void => {
      if (closed) return;
      closed = true;
      // A refused token is asked of the shell again before the next attempt.
      if (code === REFUSED_TOKEN_CLOSE && sentToken) void renewToken(sentToken);
      if (this.#stopped) return;
      this.#hooks.down();
      this.#later(CLOSE_RETRY_MS);
    };
    let socket: WebSocket;
    try {
      socket = new WebSocket(EVENTS_URL);
    } catch {
      closedNow();
      return;
    }
    this.#socket = socket;
    // A connection that never opens (a control plane that hangs) would keep the page waiting for ever.
    const opening = setTimeout(() => socket.close(), OPEN_TIME_LIMIT_MS);
    socket.onopen = () => {
      clearTimeout(opening);
      apiToken().then(
        (token) => {
          this.#sighted({ token });
          sentToken = token;
          socket.send(JSON.stringify({ token, since: this.#lastSeq }));
        },
        () => socket.close(),
      );
    };
    socket.onmessage = (message: MessageEvent) => {
      if (this.#stopped) return;
      const record = parseRecord(message.data);
      if (!record) return;
      this.#lastSeq = Math.max(this.#lastSeq, record.seq);
      this.#hooks.take(record);
    };
    socket.onclose = (event: CloseEvent) => {
      clearTimeout(opening);
      closedNow(event?.code);
    };
  }
}
