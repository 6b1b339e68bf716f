import { omit } from "../omit.js";
import { HttpError, flag, nonEmptyText, objectBody, optionalText } from "../http.js";
import type { Approval, Skill } from "../world/types.js";
import type { World } from "../world/world.js";
import type { RouteArea } from "./context.js";

const TASK_MODES = ["INVESTIGATE", "PLAN", "REVIEW", "TEST", "IMPLEMENT"];
const FINISHED = ["COMPLETED", "FAILED", "CANCELLED"];
const PERIODS = ["today", "yesterday", "24h", "week"];

/** Tasks, approvals, Claude runs, the engine switch, schedules, reports and remote control. */
export const workRoutes: RouteArea = (api, sim) => {
  const { world, agent } = sim;

  api.get("/api/tasks", ({ url }) => {
    const activeOnly = url.searchParams.get("active") !== "false";
    return activeOnly ? world.data.tasks.filter((t) => !FINISHED.includes(t.state)) : world.data.tasks;
  });
  api.get("/api/tasks/:id", ({ params }) => {
    const task = agent.task(params["id"] as string);
    if (!task) throw new HttpError(404, `task ${params["id"]} not found`);
    return task;
  });

  api.get("/api/approvals", () => world.data.approvals.map(publicApproval));
  api.post("/api/approvals/:id", ({ params, body }) => {
    const fields = objectBody(body);
    const approve = flag(fields, "approve");
    const decidedBy = optionalText(fields, "decided_by", "desktop-user");
    agent.decide(params["id"] as string, approve, decidedBy);
    return { ok: true, approved: approve };
  });

  api.get("/api/claude/runs", () => world.data.runs);
  api.post("/api/claude/tasks", ({ body, target }) => {
    const fields = objectBody(body);
    const workspace = nonEmptyText(fields, "workspace");
    const prompt = nonEmptyText(fields, "prompt");
    const mode = optionalText(fields, "mode", "INVESTIGATE");
    if (!TASK_MODES.includes(mode)) throw new HttpError(422, `mode must be one of ${TASK_MODES.join(", ")}`);
    const { status, run, task } = agent.startClaude(workspace, prompt, mode, target);
    return { status, run_id: run.run_id, task_id: task.id };
  });
  api.post("/api/claude/runs/:id/stop", ({ params }) => {
    const run = world.data.runs.find((r) => r.run_id === params["id"]);
    if (!run) throw new HttpError(404, `run ${params["id"]} not found`);
    if (run.status !== "running" && run.status !== "starting")
      throw new HttpError(409, `run ${run.run_id} is not running (${run.status})`);
    agent.finishRun(run.run_id, "stopped", null);
    return { status: "stopped", run_id: run.run_id };
  });

  api.get("/api/engine", () => engineState(sim.world));
  api.post("/api/engine/pause", ({ body }) => {
    const reason = optionalText(objectBody(body), "reason", "");
    world.change("estop.engaged", { reason }, (data) => {
      data.engine.paused = true;
      data.engine.reason = reason;
    });
    return engineState(world);
  });
  api.post("/api/engine/resume", () => {
    world.change("estop.released", {}, (data) => {
      data.engine.paused = false;
      data.engine.reason = "";
    });
    agent.startQueued();
    return engineState(world);
  });

  api.get("/api/cron", () => {
    sim.schedules.sweep();
    return { jobs: world.data.schedules };
  });
  api.post("/api/cron", ({ body }) => {
    const fields = objectBody(body);
    return sim.schedules.create(
      nonEmptyText(fields, "name").trim(),
      nonEmptyText(fields, "schedule").trim(),
      nonEmptyText(fields, "prompt").trim(),
    );
  });
  api.post("/api/cron/:id/pause", ({ params }) => sim.schedules.setState(params["id"] as string, "paused"));
  api.post("/api/cron/:id/resume", ({ params }) => sim.schedules.setState(params["id"] as string, "active"));
  api.delete("/api/cron/:id", ({ params }) => {
    sim.schedules.remove(params["id"] as string);
    return { ok: true };
  });

  api.get("/api/reports", ({ url }) => {
    const period = url.searchParams.get("period") ?? "today";
    if (!PERIODS.includes(period)) throw new HttpError(422, `period must be one of ${PERIODS.join(", ")}`);
    return { period, text: sim.commands.report(period) };
  });

  api.get("/api/remote", () => sim.remote.list());
  api.post("/api/remote/:id/decide", ({ params, body }) => {
    const fields = objectBody(body);
    const allow = flag(fields, "allow");
    sim.remote.decide(params["id"] as string, allow, optionalText(fields, "mode", null));
    return { ok: true };
  });
  api.post("/api/remote/:id/end", ({ params }) => {
    sim.remote.end(params["id"] as string);
    return { ok: true };
  });
  api.get("/api/remote/:id/chat", ({ params }) => sim.remote.chat(params["id"] as string));
  api.post("/api/remote/:id/chat", ({ params, body }) => {
    const message = nonEmptyText(objectBody(body), "body").trim();
    return sim.remote.say(params["id"] as string, message);
  });
};

/** An approval as the panel sees it: without the simulator's note of what approving does. */
export function publicApproval(approval: Approval): Omit<Approval, "effect"> {
  return omit(approval, "effect");
}

/** The engine with its skills, the way the panel's live status reads it. */
export function engineState(world: World) {
  const skills = world.data.skills;
  return {
    ...world.data.engine,
    skills: {
      skills: listedSkills(skills),
      archived_count: skills.filter((s) => s.state === "archived").length,
    },
  };
}

/** Skills as lists show them: archived ones left out, procedures left to the skill's own answer. */
export function listedSkills(skills: Skill[]) {
  return skills.filter((s) => s.state !== "archived").map((s) => omit(s, "body"));
}
