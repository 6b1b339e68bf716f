import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, readFile, rm, mkdir } from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { SIMULATOR_MAIN, SIMULATOR_NODE_FLAGS } from "./paths.js";
import { waitFor } from "./wait.js";

export const CONTROL_PLANE = "http://127.0.0.1:8765";

export interface RunningSimulator {
  /** A project root of the test's own, holding `control-plane/` and `secrets/`. */
  root: string;
  token: string;
  /** Calls the simulator's API or test-control interface with the token. */
  call<T = unknown>(method: string, pathname: string, body?: unknown): Promise<T>;
  /** Freezes the process: connections are still accepted, nothing is answered (a control plane that hangs). */
  freeze(): void;
  /** Lets a frozen process run again; it then answers what it was sent. */
  thaw(): void;
  stop(): Promise<void>;
}

function portTaken(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

/**
 * Starts the simulator on 127.0.0.1:8765 with its test-control interface, in a fresh project root;
 * `demo` keeps its world moving as `make run` does.
 */
export async function startSimulator(options: { testOrigin?: string; demo?: boolean } = {}): Promise<RunningSimulator> {
  if (await portTaken(8765)) {
    throw new Error("127.0.0.1:8765 is already in use: stop the running control plane before the end-to-end tests");
  }
  const root = await mkdtemp(path.join(os.tmpdir(), "zul-e2e-"));
  await mkdir(path.join(root, "control-plane"));
  const args = [...SIMULATOR_NODE_FLAGS, SIMULATOR_MAIN, "--root", root, "--test-control"];
  if (options.testOrigin) args.push("--test-origin", options.testOrigin);
  if (options.demo) args.push("--demo");
  const child: ChildProcess = spawn(process.execPath, args, { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout?.on("data", (chunk: Buffer) => (output += chunk.toString()));
  child.stderr?.on("data", (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));

  const token = await waitFor(
    "the simulator's token file",
    async () => {
      if (child.exitCode !== null) throw new Error(`simulator exited: ${output}`);
      if (!(await portTaken(8765))) return undefined;
      return (await readFile(path.join(root, "secrets", "local_api_token"), "utf8")) || undefined;
    },
    20_000,
  );

  return {
    root,
    token,
    async call<T>(method: string, pathname: string, body?: unknown): Promise<T> {
      const response = await fetch(CONTROL_PLANE + pathname, {
        method,
        headers: {
          Authorization: `Bearer ${token}`,
          ...(body === undefined ? {} : { "Content-Type": "application/json" }),
        },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`${method} ${pathname} answered ${response.status}: ${text}`);
      return (text ? JSON.parse(text) : null) as T;
    },
    freeze() {
      child.kill("SIGSTOP");
    },
    thaw() {
      child.kill("SIGCONT");
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGCONT");
        child.kill("SIGTERM");
        await exited;
      }
      await rm(root, { recursive: true, force: true });
    },
  };
}
