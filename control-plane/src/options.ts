import path from "node:path";
import { fileURLToPath } from "node:url";
import { PANEL_PORT } from "./panel-constants.js";

export interface Options {
  host: string;
  port: number;
  projectRoot: string;
  testControl: boolean;
  testOrigin: string | null;
  demo: boolean;
}

/** The project root is the folder that holds `control-plane/`, unless ZUL_PROJECT_ROOT says otherwise. */
export function defaultProjectRoot(env: NodeJS.ProcessEnv = process.env): string {
  const fromEnv = env["ZUL_PROJECT_ROOT"];
  if (fromEnv !== undefined) return fromEnv;
  return path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
}

export function parseOptions(argv: readonly string[], env: NodeJS.ProcessEnv = process.env): Options {
  const options: Options = {
    host: "127.0.0.1",
    port: PANEL_PORT,
    projectRoot: defaultProjectRoot(env),
    testControl: false,
    testOrigin: null,
    demo: false,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i] ?? "";
    const [flag, inline] = arg.includes("=")
      ? [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)]
      : [arg, undefined];
    const value = (): string => {
      const v = inline ?? argv[++i];
      if (v === undefined) throw new Error(`${flag} needs a value`);
      return v;
    };
    switch (flag) {
      case "--port": {
        const port = Number(value());
        if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error("--port needs a port number");
        options.port = port;
        break;
      }
      case "--root":
        options.projectRoot = value();
        break;
      case "--test-control":
        options.testControl = true;
        break;
      case "--test-origin":
        options.testOrigin = value();
        break;
      case "--demo":
        options.demo = true;
        break;
      default:
        throw new Error(`unknown option ${arg}`);
    }
  }
  return options;
}
