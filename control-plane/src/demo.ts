import type { Sim } from "./routes/context.js";

/** Seconds between two moves of the demo world. */
const DEMO_STEP_MS = 9000;

/** The demo's moves, in the order they come round. */
export const DEMO_MOVES: ((sim: Sim) => void)[] = [
  (sim) => void sim.commands.route("Summarise my unread email", "conv-agent", null),
  (sim) => void sim.commands.route("Give me today’s report", "conv-agent", null),
  (sim) => void sim.commands.route("Investigate why the site tests fail in alex-site", "conv-agent", null),
  (sim) => void sim.commands.route("What do you see on my screen?", "conv-agent", null),
  (sim) => {
    // An occasional approval, not a pile of them.
    if (sim.world.data.approvals.length < 3) sim.commands.route("Open photoshop", "conv-agent", null);
  },
  (sim) => void sim.commands.route("Use the morning-brief skill.", "conv-agent", null),
  (sim) => {
    if (!sim.world.data.remote_requests.length && !sim.world.data.remote_sessions.some((s) => s.state === "active"))
      sim.remote.request({ requested_mode: "view" });
  },
];

/** Keeps the world moving for a lively demo; answers the action that stops it. */
export function startDemo(sim: Sim): () => void {
  let step = 0;
  const timer = setInterval(() => {
    const move = DEMO_MOVES[step++ % DEMO_MOVES.length];
    try {
      // The demo conversation may have been replaced; a move that cannot happen is skipped.
      move?.(sim);
    } catch {
      // nothing to do: the next move comes soon
    }
  }, DEMO_STEP_MS);
  timer.unref();
  return () => clearInterval(timer);
}
