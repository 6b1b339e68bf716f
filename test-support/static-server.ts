import http from "node:http";
import { readFile } from "node:fs/promises";
import type { AddressInfo } from "node:net";
import path from "node:path";
import panel from "@zul/page/panel-constants.json";
import { CONTENT_POLICY_FILE, PAGE_DIST } from "./paths.js";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".webp": "image/webp",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

export interface PageServer {
  origin: string;
  close(): Promise<void>;
}

/** Serves the built page the way the shell does: same files, same content policy. */
export async function servePage(): Promise<PageServer> {
  // The policy names the control plane's port by its constant, as the shell's build fills it in.
  const policy = (await readFile(CONTENT_POLICY_FILE, "utf8"))
    .trim()
    .replaceAll("{controlPlanePort}", String(panel.controlPlanePort));
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = path.join(PAGE_DIST, pathname === "/" ? "index.html" : pathname);
    if (!file.startsWith(PAGE_DIST + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    readFile(file).then(
      (bytes) => {
        res.writeHead(200, {
          "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
          "Content-Security-Policy": policy,
        });
        res.end(bytes);
      },
      () => res.writeHead(404).end(),
    );
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
