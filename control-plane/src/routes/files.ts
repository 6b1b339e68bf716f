import { createReadStream } from "node:fs";
import path from "node:path";
import { queryFlag } from "../http.js";
import type { RouteArea } from "./context.js";

/** The files browser, inside the simulator's own sandbox folder only. */
export const fileRoutes: RouteArea = (api, sim) => {
  api.get("/api/files/drives", () => ({ drives: sim.sandbox.drives, places: sim.sandbox.places }));
  api.get("/api/files/list", ({ url }) =>
    sim.sandbox.list(url.searchParams.get("path"), queryFlag(url, "show_hidden")),
  );
  api.get("/api/files/download", async ({ url, res }) => {
    const file = await sim.sandbox.file(url.searchParams.get("path"));
    const name = path.basename(file.path);
    const ascii = name.replace(/[^\x20-\x7e]|["\\]/g, "_");
    res.writeHead(200, {
      "Content-Type": "application/octet-stream",
      "Content-Length": file.size,
      "Content-Disposition": `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`,
    });
    await new Promise<void>((resolve, reject) => {
      const stream = createReadStream(file.path);
      stream.on("error", reject);
      stream.on("end", resolve);
      stream.pipe(res);
    });
  });
};
