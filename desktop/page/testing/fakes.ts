/**
 * Fakes for unit and view tests: a shell bridge, a control plane behind `fetch`, and WebSockets.
 * Each installer answers a handle with what the page did and a `restore`.
 */
import type { ShellBridge } from "../client/shell";

export interface BridgeCall {
  name: string;
  args: Record<string, unknown>;
}

export interface FakeBridge {
  calls: BridgeCall[];
  /** Sets what a command answers: a value, or `{ error }` to reject with that text. */
  answer(name: string, outcome: { value: unknown } | { error: string }): void;
  /** Plays a shell event such as "zul://toggle". */
  fire(event: string, payload?: unknown): void;
  callsOf(name: string): Record<string, unknown>[];
  restore(): void;
}

export function installFakeBridge(token = "test-token"): FakeBridge {
  const calls: BridgeCall[] = [];
  const outcomes = new Map<string, { value: unknown } | { error: string }>([["local_token", { value: token }]]);
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: ShellBridge = {
    invoke(name, args) {
      calls.push({ name, args: args ?? {} });
      const outcome = outcomes.get(name);
      if (outcome && "error" in outcome) return Promise.reject(outcome.error);
      return Promise.resolve(outcome ? outcome.value : null);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
    startResizeDrag(direction) {
      calls.push({ name: "startResizeDrag", args: { direction } });
    },
  };
  window.__ZUL_SHELL__ = bridge;
  return {
    calls,
    answer: (name, outcome) => void outcomes.set(name, outcome),
    fire(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    callsOf: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
    restore: () => void delete window.__ZUL_SHELL__,
  };
}

export interface SeenRequest {
  method: string;
  /** Path with query, as the page asked for it. */
  path: string;
  headers: Record<string, string>;
  /** The body as sent: text for JSON, the Blob for raw uploads, undefined when none. */
  body: unknown;
}

/**
 * An answer: a JSON value (status 200), a status with a body, or a `Response` as it is. A route that
 * never settles hangs like a stuck server.
 */
export type FakeAnswer = unknown | { status: number; body?: unknown; text?: string };
type Route = FakeAnswer | ((request: SeenRequest) => FakeAnswer | Promise<FakeAnswer>);

export interface FakeControlPlane {
  requests: SeenRequest[];
  /** Answers `"METHOD /path?query"`; later routes for the same key replace earlier ones. */
  on(key: string, answer: Route): void;
  /** True: every request fails like a refused connection. */
  setDown(down: boolean): void;
  seen(key: string): SeenRequest[];
  restore(): void;
}

export const respond = (status: number, body?: unknown): FakeAnswer => ({ status, body });
export const respondText = (status: number, text: string): FakeAnswer => ({ status, text });

function isResponseShape(value: unknown): value is { status: number; body?: unknown; text?: string } {
  return typeof value === "object" && value !== null && typeof (value as { status?: unknown }).status === "number";
}

/** Routes the page's `fetch` calls to a table; unrouted paths answer 404 with a `detail`. */
export function installFakeControlPlane(base = "http://127.0.0.1:8765"): FakeControlPlane {
  const realFetch = globalThis.fetch;
  const routes = new Map<string, Route>();
  const requests: SeenRequest[] = [];
  let down = false;
  globalThis.fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = String(input);
    const headers = Object.fromEntries(new Headers(init?.headers).entries());
    const seen: SeenRequest = {
      method: init?.method ?? "GET",
      path: url.startsWith(base) ? url.slice(base.length) : url,
      headers,
      body: init?.body ?? undefined,
    };
    requests.push(seen);
    if (down) throw new TypeError("Failed to fetch");
    const route = routes.get(`${seen.method} ${seen.path}`);
    // Like a browser, a request given up through its signal fails at once, answered or not.
    const signal = init?.signal;
    const givenUp = new Promise<never>((_, reject) => {
      const fail = (): void => reject(new DOMException("The operation was aborted.", "AbortError"));
      if (signal?.aborted) fail();
      signal?.addEventListener("abort", fail);
    });
    // Only a route that is still answering races it; for the others nobody waits on it.
    givenUp.catch(() => undefined);
    const answer = typeof route === "function" ? await Promise.race([route(seen), givenUp]) : route;
    if (route === undefined) return new Response(JSON.stringify({ detail: "not found" }), { status: 404 });
    // A whole response as the route built it (a body that arrives in parts, say).
    if (answer instanceof Response) return answer;
    if (isResponseShape(answer)) {
      const text = answer.text ?? (answer.body === undefined ? "" : JSON.stringify(answer.body));
      return new Response(text === "" ? null : text, { status: answer.status });
    }
    return new Response(JSON.stringify(answer), { status: 200 });
  };
  return {
    requests,
    on: (key, answer) => void routes.set(key, answer),
    setDown: (value) => void (down = value),
    seen: (key) => requests.filter((request) => `${request.method} ${request.path}` === key),
    restore: () => void (globalThis.fetch = realFetch),
  };
}

/** A WebSocket stand-in the test opens, feeds and closes by hand. */
export class FakeWebSocket {
  static instances: FakeWebSocket[] = [];
  static latest(): FakeWebSocket {
    const socket = FakeWebSocket.instances[FakeWebSocket.instances.length - 1];
    if (!socket) throw new Error("no WebSocket was opened");
    return socket;
  }

  readonly sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((message: { data: unknown }) => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  onerror: (() => void) | null = null;
  closed = false;

  constructor(readonly url: string) {
    FakeWebSocket.instances.push(this);
  }

  send(text: string): void {
    this.sent.push(text);
  }

  close(): void {
    this.drop();
  }

  open(): void {
    this.onopen?.();
  }

  receive(record: unknown): void {
    this.onmessage?.({ data: typeof record === "string" ? record : JSON.stringify(record) });
  }

  /** Closes from the server's side, with a close code (1006: the connection was lost). */
  drop(code = 1006): void {
    if (this.closed) return;
    this.closed = true;
    this.onclose?.({ code });
  }
}

export function installFakeWebSocket(): () => void {
  const real = globalThis.WebSocket;
  FakeWebSocket.instances = [];
  globalThis.WebSocket = FakeWebSocket as unknown as typeof WebSocket;
  return () => void (globalThis.WebSocket = real);
}
