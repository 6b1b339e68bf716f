import { HttpError, queryNumber } from "../http.js";
import type { RouteArea } from "./context.js";

/** Health, the event log, the microphone status and stopping. */
export const systemRoutes: RouteArea = (api, sim) => {
  api.get("/api/system/health", () => {
    const { health } = sim.world.data;
    return {
      ok: true,
      status: "ok",
      version: health.version,
      uptime: Math.round(sim.clock.now() - sim.startedAt),
      user: health.user,
      role: health.role,
      ...(health.hub ? { hub: health.hub } : {}),
    };
  });
  api.get("/api/events", ({ url }) => {
    const since = queryNumber(url, "since", 0);
    const limit = queryNumber(url, "limit", 100);
    if (limit < 0) throw new HttpError(422, "limit must not be negative");
    return sim.events.latest(since, Math.min(limit, 1000));
  });
  api.get("/api/system/mic", () => sim.world.data.mic);
  api.post("/api/system/quit", ({ res }) => {
    sim.world.change("system.quitting", {});
    res.once("finish", sim.quit);
    return { ok: true };
  });
};
