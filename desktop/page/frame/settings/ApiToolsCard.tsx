import { useState } from "preact/hooks";
import { ask, errorText, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { useRead } from "../../client/read";
import { type ApiTool } from "../../client/records";
import { ActionButton } from "../../kit/ActionButton";

type Verb = "approve" | "reject" | "disable" | "enable";

const CHIP: Record<string, string> = { pending: "Waiting for you", active: "On" };

const VERB_RUNNING: Record<Verb, string> = {
  approve: "Approving…",
  reject: "Rejecting…",
  disable: "Turning off…",
  enable: "Turning on…",
};

/**
 * The status as a class name, from a fixed list: the control plane's text never reaches a class
 * attribute, where it could borrow any look of the stylesheet. Anything else draws as "off".
 */
export function statusClass(status: unknown): "pending" | "active" | "disabled" | "" {
  return status === "pending" || status === "active" || status === "disabled" ? status : "";
}

/** The classes of a tool's block and its chip, each with the status's modifier when it has one. */
function toolClasses(status: unknown): { tool: string; chip: string } {
  const state = statusClass(status);
  return state
    ? { tool: `set-api-tool set-api-tool-${state}`, chip: `set-api-chip set-api-chip-${state}` }
    : { tool: "set-api-tool", chip: "set-api-chip" };
}

/** The API tools the agent wrote, each waiting for approval or switched on or off. */
export function ApiToolsCard() {
  const read = useRead(() => ask(endpoint("apiTools")), []);
  const tools = read.value ?? null;
  const [codeOf, setCodeOf] = useState<string | null>(null);
  // Typed keys by tool and credential; emptied the moment they are sent.
  const [keys, setKeys] = useState<Record<string, string>>({});
  const slot = useBusySlot();

  const load = async (): Promise<void> => {
    await read.refresh();
    slot.setErr("");
  };
  // A failed read shows in the error line until an action or a read succeeds.
  const err = slot.err || (read.failure ? errorText(read.failure) : "");

  const decide = (tool: ApiTool, verb: Verb): void => {
    void slot.run(`${verb}:${tool.id}`, async () => {
      await tell(endpoint("apiToolVerb", { id: tool.id, verb }));
      await load();
    });
  };
  const saveKey = (field: string, credential: string): void => {
    const value = keys[field] ?? "";
    setKeys((all) => ({ ...all, [field]: "" }));
    void slot.run(`key:${field}`, async () => {
      await tell(endpoint("apiToolCredential", { name: credential }), { value });
      await load();
    });
  };

  const pending = tools?.filter((t) => t.status === "pending").length ?? 0;
  const busy = !!slot.busy;
  /** A decision button of a tool; a plain call, not a component, so redraws keep the button (and its focus). */
  const verbButton = (tool: ApiTool, verb: Verb, caption: string, className = "btn small") => (
    <ActionButton
      slot={slot}
      name={`${verb}:${tool.id}`}
      running={VERB_RUNNING[verb]}
      class={className}
      onClick={() => decide(tool, verb)}
    >
      {caption}
    </ActionButton>
  );
  return (
    <div class="card set-api-tools">
      <div>
        <b>API tools</b>
        {pending > 0 && ` · ${pending} waiting for you`}
        <div class="muted">Tools ZUL wrote for web APIs. They run only after you approve them.</div>
      </div>
      {tools?.length === 0 && (
        <div class="muted">
          None yet. Ask ZUL in a chat, for example: “make a tool for the GitHub API that lists my open issues”.
        </div>
      )}
      {tools?.map((tool) => (
        <div key={tool.id} class={toolClasses(tool.status).tool} data-tool={tool.name}>
          <div class="row">
            <b class="mono">{tool.name}</b>
            <span class="muted tiny grow">v{tool.version}</span>
            <span class={toolClasses(tool.status).chip}>{CHIP[statusClass(tool.status)] ?? "Off"}</span>
          </div>
          <div>{tool.spec?.description}</div>
          {tool.status === "pending" && tool.note && <div class="muted">Why: {tool.note}</div>}
          <div>
            <b>Can reach:</b> {(tool.spec?.hosts ?? []).join(", ")} · {(tool.spec?.methods ?? []).join(", ")}
          </div>
          {tool.read_only ? (
            <div class="muted">Only reads (GET): runs without asking.</div>
          ) : (
            <div class="warn">Can change things on those websites: asks you every time it runs.</div>
          )}
          {tool.credentials.map((c) => {
            const field = `${tool.id}/${c.name}`;
            const typed = keys[field] ?? "";
            return (
              <div key={c.name} class="col set-api-cred">
                <div>
                  <b class="mono">{c.name}</b> {c.set ? "· key saved" : "· key needed"}
                  {c.where && <span class="muted"> · get it at {c.where}</span>}
                </div>
                <div class="row">
                  <input
                    class="input grow"
                    type="password"
                    autocomplete="off"
                    aria-label={`Key for ${c.name}`}
                    placeholder={c.set ? "Saved — type a new one to replace it" : "Paste the key"}
                    value={typed}
                    onInput={(e) => {
                      const value = e.currentTarget.value;
                      setKeys((all) => ({ ...all, [field]: value }));
                    }}
                  />
                  <ActionButton
                    slot={slot}
                    name={`key:${field}`}
                    running="Saving…"
                    class="btn small"
                    disabled={typed.trim() === ""}
                    onClick={() => saveKey(field, c.name)}
                  >
                    Save
                  </ActionButton>
                </div>
              </div>
            );
          })}
          <div class="row wrap">
            <button class="btn small" disabled={busy} onClick={() => setCodeOf(codeOf === tool.id ? null : tool.id)}>
              {codeOf === tool.id ? "Hide code" : "Read the code"}
            </button>
            {tool.status === "pending" && (
              <>
                {verbButton(tool, "approve", "Approve", "btn small primary")}
                {verbButton(tool, "reject", "Reject", "btn small danger")}
              </>
            )}
            {tool.status === "active" && verbButton(tool, "disable", "Turn off")}
            {tool.status === "disabled" && verbButton(tool, "enable", "Turn on")}
          </div>
          {codeOf === tool.id && <pre class="set-api-code">{tool.code}</pre>}
          {tool.runs > 0 && (
            <div class="muted">
              Ran {tool.runs}× · last {tool.last_ok ? "worked" : `failed: ${tool.last_error ?? ""}`}
            </div>
          )}
        </div>
      ))}
      {err && <div class="err">{err}</div>}
    </div>
  );
}
