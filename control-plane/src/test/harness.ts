import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { parseOptions } from "../options.js";
import { startSimulator, type Simulator } from "../server.js";

export const TEST_ORIGIN = "http://127.0.0.1:5999";

// Test answers are read member by member; typing each one would only restate the routes.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Loose = any;

export interface Answer<T = unknown> {
  status: number;
  body: T;
  headers: Headers;
}

export interface Harness {
  sim: Simulator;
  call<T = Loose>(
    method: string,
    pathname: string,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<Answer<T>>;
  /** Calls and insists on a 2xx answer. */
  ok<T = Loose>(method: string, pathname: string, body?: unknown, headers?: Record<string, string>): Promise<T>;
  close(): Promise<void>;
}

/** A simulator on a free port with test control on, in a project root of its own. */
export async function startHarness(extra: string[] = []): Promise<Harness> {
  const root = await mkdtemp(path.join(os.tmpdir(), "zul-sim-"));
  const sim = await startSimulator(
    parseOptions(["--port", "0", "--root", root, "--test-control", "--test-origin", TEST_ORIGIN, ...extra]),
  );
  const call = async <T>(method: string, pathname: string, body?: unknown, headers: Record<string, string> = {}) => {
    const response = await fetch(sim.url + pathname, {
      method,
      headers: {
        Authorization: `Bearer ${sim.token}`,
        ...(body === undefined ? {} : { "Content-Type": "application/json" }),
        ...headers,
      },
      body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
    });
    const text = await response.text();
    let decoded: unknown = text;
    try {
      decoded = text ? JSON.parse(text) : null;
    } catch {
      // not JSON: keep the text
    }
    return { status: response.status, body: decoded as T, headers: response.headers };
  };
  return {
    sim,
    call,
    async ok<T>(method: string, pathname: string, body?: unknown, headers?: Record<string, string>) {
      const answer = await call<T>(method, pathname, body, headers);
      if (answer.status < 200 || answer.status > 299)
        throw new Error(`${method} ${pathname} answered ${answer.status}: ${JSON.stringify(answer.body)}`);
      return answer.body;
    },
    async close() {
      await sim.close();
      await rm(root, { recursive: true, force: true });
    },
  };
}

/** Polls `probe` until it answers something other than undefined, or fails after `ms`. */
export async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, ms = 5000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
