import path from "node:path";
import { fileURLToPath } from "node:url";

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const PAGE_DIST = path.join(REPO_ROOT, "desktop", "dist");
export const SHELL_BINARY = path.join(REPO_ROOT, "build", "shell", "zul-desktop");
export const SIMULATOR_MAIN = path.join(REPO_ROOT, "control-plane", "dist", "main.js");
export const CONTENT_POLICY_FILE = path.join(REPO_ROOT, "desktop", "page", "content-policy.txt");
