import path from "node:path";
import { fileURLToPath } from "node:url";

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const PAGE_DIST = path.join(REPO_ROOT, "desktop", "dist");
const SHELL_BUILD = process.env["ZUL_SHELL_BUILD"] ?? path.join(REPO_ROOT, "build", "shell");
export const SHELL_BINARY = path.join(SHELL_BUILD, "zul-desktop");
/** The shell tests' small X client (e.g. `composited` tells whether a compositing manager runs). */
export const X11_CLIENT = path.join(SHELL_BUILD, "tests", "x11_client");
/** The Wayland tests' mouse: a virtual pointer fed by lines on its standard input. */
export const WAYLAND_POINTER = path.join(SHELL_BUILD, "tests", "wayland_pointer");
export const SIMULATOR_MAIN = path.join(REPO_ROOT, "control-plane", "dist", "main.js");
/** Node's flags for the simulator, as its start scripts give them. */
export const SIMULATOR_NODE_FLAGS = ["--max-semi-space-size=1"];
export const CONTENT_POLICY_FILE = path.join(REPO_ROOT, "desktop", "page", "content-policy.txt");
