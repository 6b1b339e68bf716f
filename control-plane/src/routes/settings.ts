import { HttpError, nonEmptyText, objectBody, optionalText } from "../http.js";
import type { AiModel } from "../world/types.js";
import type { RouteArea } from "./context.js";

/** Which tool states a verb may move from, and where to. */
const TOOL_VERBS: Record<string, { from: string[]; to: string }> = {
  approve: { from: ["pending"], to: "active" },
  reject: { from: ["pending"], to: "rejected" },
  disable: { from: ["active"], to: "disabled" },
  enable: { from: ["disabled"], to: "active" },
};

/** A key that is obviously not one (too short) fails the connection test like a refused key. */
const MIN_KEY_LENGTH = 8;

/**
 * API tools and the AI model. Keys are never kept: the simulator only remembers that one was
 * given, which is all the panel may ever learn about it.
 */
export const settingsRoutes: RouteArea = (api, sim) => {
  const { world } = sim;

  api.get("/api/apitools", () => ({ tools: world.data.apitools }));
  api.post("/api/apitools/:id/:verb", ({ params }) => {
    const tool = world.data.apitools.find((t) => t.id === params["id"]);
    if (!tool) throw new HttpError(404, `API tool ${params["id"]} not found`);
    const verb = TOOL_VERBS[params["verb"] as string];
    if (!verb) throw new HttpError(404, `unknown action ${params["verb"]}`);
    if (!verb.from.includes(tool.status))
      throw new HttpError(409, `${tool.name} is ${tool.status}; it cannot be asked to ${params["verb"]}`);
    world.change("apitool.updated", { id: tool.id, status: verb.to }, () => (tool.status = verb.to));
    return tool;
  });
  api.put("/api/apitools/credentials/:name", ({ params, body }) => {
    const name = params["name"] as string;
    nonEmptyText(objectBody(body), "value");
    const holders = world.data.apitools.flatMap((t) => t.credentials.filter((c) => c.name === name));
    if (!holders.length) throw new HttpError(404, `no API tool uses a credential named ${name}`);
    world.change("apitool.credential_set", { name }, () => holders.forEach((c) => (c.set = true)));
    return { ok: true, name, set: true };
  });

  api.get("/api/ai/model", () => world.data.ai_model);
  api.post("/api/ai/model/test", ({ body }) => {
    const fields = objectBody(body);
    const { provider, model, key } = readChoice(fields, world.data.ai_model);
    if (!provider) return { ok: true, ms: 180, error: "" };
    if (key !== null && key.length < MIN_KEY_LENGTH) return { ok: false, ms: 240, error: "401 — the key was refused" };
    if (key === null && !provider.has_key) return { ok: false, ms: 0, error: `No API key stored for ${provider.name}` };
    return { ok: true, ms: 420, error: "", model };
  });
  api.put("/api/ai/model", ({ body }) => {
    const fields = objectBody(body);
    const { provider, model, key } = readChoice(fields, world.data.ai_model);
    if (provider && key === null && !provider.has_key)
      throw new HttpError(422, {
        detail: `${provider.name} needs an API key`,
        next_step: `Paste a key from ${provider.keys_at}`,
      });
    world.change("ai.model_changed", { provider: provider?.id ?? "local", model }, (data) => {
      data.ai_model.provider = provider?.id ?? "local";
      data.ai_model.model = provider ? model : "";
      if (provider && key !== null) provider.has_key = true;
    });
    return world.data.ai_model;
  });
  api.delete("/api/ai/model/key/:id", ({ params }) => {
    const provider = world.data.ai_model.providers.find((p) => p.id === params["id"]);
    if (!provider) throw new HttpError(404, `provider ${params["id"]} not found`);
    world.change("ai.key_removed", { provider: provider.id }, (data) => {
      provider.has_key = false;
      // Without its key the cloud model cannot answer; the local one takes over.
      if (data.ai_model.provider === provider.id) {
        data.ai_model.provider = "local";
        data.ai_model.model = "";
      }
    });
    return world.data.ai_model;
  });
};

function readChoice(fields: Record<string, unknown>, config: AiModel) {
  const id = nonEmptyText(fields, "provider");
  const key = optionalText(fields, "key", null);
  if (id === "local") return { provider: null, model: config.local_model, key: null };
  const provider = config.providers.find((p) => p.id === id);
  if (!provider) throw new HttpError(422, `unknown provider ${id}`);
  const model = optionalText(fields, "model", "") || (provider.models[0] ?? "");
  return { provider, model, key: key === "" ? null : key };
}
