import { listedSkills } from "./work.js";
import { HttpError, nonEmptyText, objectBody, text } from "../http.js";
import type { Skill, Workspace } from "../world/types.js";
import type { RouteArea, Sim } from "./context.js";

/** A skill name: lowercase words joined by hyphens. */
const SKILL_NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
const SKILL_DESCRIPTION_LIMIT = 200;

/** Code workspaces, the agent's browser, Chrome profiles, skills and memory. */
export const toolRoutes: RouteArea = (api, sim) => {
  const { world, agent } = sim;

  api.get("/api/workspaces", () => world.data.workspaces.map(({ id, name, local_path }) => ({ id, name, local_path })));
  api.get("/api/workspaces/:id/git", ({ params }) => workspace(sim, params["id"] as string).git);
  api.get("/api/workspaces/:id/git/diff", ({ params }) => ({ diff: workspace(sim, params["id"] as string).diff }));
  api.get("/api/checkpoints", ({ url }) => {
    const name = url.searchParams.get("workspace");
    if (!name) throw new HttpError(422, "workspace is required");
    return { workspace: name, checkpoints: workspace(sim, name).checkpoints };
  });
  api.post("/api/checkpoints/restore", ({ body, target }) => {
    const fields = objectBody(body);
    const ws = workspace(sim, nonEmptyText(fields, "project"));
    const checkpointId = nonEmptyText(fields, "checkpoint_id");
    const checkpoint = ws.checkpoints.find((c) => c.id === checkpointId);
    if (!checkpoint) throw new HttpError(404, `checkpoint ${checkpointId} not found in ${ws.name}`);
    // Restoring overwrites files, so it is a change of its own that waits for approval.
    const task = agent.createTask({
      title: `Restore ${ws.name} to “${checkpoint.note}”`,
      device: target,
      workspace: ws.id,
    });
    const approval = agent.requestApproval(
      {
        tool: "checkpoints",
        action: "restore checkpoint",
        risk: "MEDIUM",
        target: ws.local_path,
        workspace: ws.name,
        reason: "Restoring a snapshot overwrites the files changed since.",
        text: checkpoint.note,
        origin: "code",
        effect: { kind: "checkpoint_restore", workspace_id: ws.id, checkpoint_id: checkpoint.id },
      },
      task,
    );
    return { status: "pending_approval", approval_id: approval.id };
  });
  api.post("/api/vscode/open", ({ body }) => {
    const ws = workspace(sim, nonEmptyText(objectBody(body), "workspace"));
    world.change("vscode.opened", { workspace: ws.id });
    return { status: "opened", workspace: ws.name };
  });

  api.post("/api/browser/launch", ({ body }) => {
    objectBody(body);
    world.change("browser.launched", {}, (data) => (data.browser.running = true));
    return { status: "launched" };
  });
  api.post("/api/browser/open", ({ body }) => {
    const address = nonEmptyText(objectBody(body), "url").trim();
    let url: URL;
    try {
      url = new URL(/^[a-z]+:\/\//i.test(address) ? address : `https://${address}`);
    } catch {
      throw new HttpError(422, "url is not a web address");
    }
    if (url.protocol !== "https:" && url.protocol !== "http:")
      throw new HttpError(422, "only http and https addresses open");
    world.change("browser.opened", { url: url.href }, (data) => {
      data.browser.running = true;
      data.browser.opened.push(url.href);
      data.browser.context = {
        title: url.hostname,
        platform: platformOf(url.hostname),
        url: url.href,
        selected: "",
        text: `Page at ${url.href}`,
      };
    });
    return { status: "opened", url: url.href };
  });
  api.get("/api/browser/context", () => {
    const { browser } = world.data;
    if (!browser.running) return { running: false, title: "", platform: "", url: "", selected: "", text: "" };
    return { running: true, ...browser.context };
  });

  api.get("/api/chrome/profiles", () => world.data.chrome);
  api.post("/api/chrome/profile", ({ body }) => {
    const profile = chromeProfile(sim, text(objectBody(body), "dir"));
    world.change("chrome.profile_chosen", { dir: profile.dir }, (data) =>
      data.chrome.profiles.forEach((p) => (p.chosen = p === profile)),
    );
    return world.data.chrome;
  });
  api.post("/api/chrome/open", ({ body }) => {
    const profile = chromeProfile(sim, text(objectBody(body), "dir"));
    world.change("chrome.opened", { dir: profile.dir }, () => (profile.running = true));
    return { ok: true, dir: profile.dir };
  });

  api.get("/api/skills", () => ({
    skills: listedSkills(world.data.skills),
  }));
  api.get("/api/skills/:name", ({ params }) => {
    const found = skill(sim, params["name"] as string);
    return { ...found, prose: found.body };
  });
  api.put("/api/skills/:name", ({ params, body }) => {
    const name = params["name"] as string;
    if (!SKILL_NAME.test(name)) throw new HttpError(422, "a skill name is lowercase words joined by hyphens");
    const fields = objectBody(body);
    const description = text(fields, "description").trim();
    if (description.length > SKILL_DESCRIPTION_LIMIT)
      throw new HttpError(422, `description must be at most ${SKILL_DESCRIPTION_LIMIT} characters`);
    const procedure = nonEmptyText(fields, "body");
    const existing = world.data.skills.find((s) => s.name === name);
    world.change("skill.saved", { name, created: !existing }, (data) => {
      if (existing)
        Object.assign(existing, {
          description,
          body: procedure,
          state: existing.state === "archived" ? "active" : existing.state,
        });
      else
        data.skills.push({
          name,
          state: "active",
          description,
          created_by: "user",
          uses: 0,
          pinned: false,
          body: procedure,
        });
    });
    return { ok: true, name };
  });
  for (const [verb, type, change] of [
    ["pin", "skill.pinned", (s: Skill) => (s.pinned = true)],
    ["unpin", "skill.unpinned", (s: Skill) => (s.pinned = false)],
    ["archive", "skill.archived", (s: Skill) => Object.assign(s, { state: "archived", pinned: false })],
  ] as const) {
    api.post(`/api/skills/:name/${verb}`, ({ params }) => {
      const found = skill(sim, params["name"] as string);
      world.change(type, { name: found.name }, () => change(found));
      return { ok: true, name: found.name };
    });
  }

  api.get("/api/memory", () => world.data.memory);
};

function workspace(sim: Sim, idOrName: string): Workspace {
  const found = sim.world.data.workspaces.find((w) => w.id === idOrName || w.name === idOrName);
  if (!found) throw new HttpError(404, `workspace ${idOrName} not found`);
  return found;
}

function skill(sim: Sim, name: string): Skill {
  const found = sim.world.data.skills.find((s) => s.name === name);
  if (!found) throw new HttpError(404, `skill ${name} not found`);
  return found;
}

function chromeProfile(sim: Sim, dir: string) {
  const found = sim.world.data.chrome.profiles.find((p) => p.dir === dir);
  if (!found) throw new HttpError(404, `Chrome profile ${dir} not found`);
  return found;
}

function platformOf(host: string): string {
  if (host.includes("whatsapp")) return "whatsapp";
  if (host.includes("telegram")) return "telegram";
  if (host.includes("freelancer")) return "freelancer";
  return "web page";
}
