import { useState } from "preact/hooks";
import { ask, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { refreshDevices, useLiveStatus } from "../../client/live-status";
import { useRead } from "../../client/read";
import { type EngineState, SkillDocument } from "../../client/records";
import { ActionButton } from "../../kit/ActionButton";
import { skillPath } from "./skill-path";
import "./skills.css";
import { ignore } from "../../client/ignore";

/** Context size in thousands of tokens (1024), nearest whole number. */
export function contextK(length: number | undefined): number {
  return Math.round((length ?? 0) / 1024);
}

export function memoryCapLine(stores: EngineState["memory"] | null | undefined): string {
  const pieces = Object.entries(stores ?? {}).map(([store, m]) => `${store}: ${m.characters}/${m.limit} chars`);
  return `${pieces.join(" · ")} — the cap is deliberate: it forces merging instead of piling up.`;
}

/** The engine, its memory and every skill with pin, unpin and archive. */
export function MindView() {
  const engine = useLiveStatus().engine;
  const [viewed, setViewed] = useState<SkillDocument | null>(null);
  const slot = useBusySlot();

  // The engine record is replaced on every devices refresh; the memory may have changed with it.
  const memory = useRead(() => ask(endpoint("memory")), [engine]).value;

  if (!engine) return <p class="muted">Reading the engine…</p>;

  const act = (skill: string, action: "pin" | "unpin" | "archive"): void => {
    void slot.run(`${action}:${skill}`, async () => {
      await tell(skillPath(skill, action));
      await refreshDevices();
    });
  };
  const view = (skill: string): void => {
    // A name that cannot be a path segment is refused inside the chain, like a failed read.
    Promise.resolve()
      .then(() => ask(endpoint("skill", { name: skill })))
      .then((doc) => setViewed({ ...doc, name: doc.name || skill }), ignore);
  };

  const unavailable = Object.entries(engine.unavailable);
  const skills = engine.skills.skills;
  const archived = engine.skills.archived_count;

  return (
    <>
      <div class="card col">
        <div class="row">
          <b class="grow">{engine.model}</b>
          {engine.model_reachable === true && <span class="chip s-green">ready</span>}
          {engine.model_reachable === false && <span class="chip s-red">not answering</span>}
        </div>
        <div class="muted">
          {engine.tools.length} tools · {contextK(engine.context_length)}k context
        </div>
        {unavailable.length > 0 && (
          <details>
            <summary class="lbl pointer">{unavailable.length} tools waiting on a backend</summary>
            {unavailable.map(([tool, reason]) => (
              <div key={tool} class="muted tiny">
                <span class="mono">{tool}</span> — {reason}
              </div>
            ))}
          </details>
        )}
      </div>

      <div class="lbl">Memory</div>
      <div class="card col">
        {memory?.memory ? (
          <pre class="out small">{memory.memory}</pre>
        ) : (
          <div class="muted">Nothing kept yet. ZUL writes here after turns that teach it something.</div>
        )}
        {memory?.profile && (
          <>
            <div class="lbl">About you</div>
            <pre class="out small">{memory.profile}</pre>
          </>
        )}
        <div class="muted tiny">{memoryCapLine(engine.memory)}</div>
      </div>

      <div class="lbl">Skills</div>
      {skills.length === 0 ? (
        <p class="muted">None yet. ZUL writes one when a job took real figuring out and will recur.</p>
      ) : (
        skills.map((s) => (
          <div key={s.name} class="card row skill-mind-row" data-skill={s.name}>
            <span class={s.state === "active" ? "dot b-green" : "dot b-idle"} />
            <button class="link grow ellipsis left" onClick={() => view(s.name)}>
              {s.name}
            </button>
            <span class="muted tiny">
              {s.created_by === "agent" ? "learned" : "yours"}
              {s.uses ? ` · used ${s.uses}×` : ""}
            </span>
            {s.pinned ? (
              <ActionButton
                slot={slot}
                name={`unpin:${s.name}`}
                running="unpinning…"
                class="link"
                onClick={() => act(s.name, "unpin")}
              >
                unpin
              </ActionButton>
            ) : (
              <ActionButton
                slot={slot}
                name={`pin:${s.name}`}
                running="pinning…"
                class="link"
                onClick={() => act(s.name, "pin")}
              >
                pin
              </ActionButton>
            )}
            <ActionButton
              slot={slot}
              name={`archive:${s.name}`}
              running="archiving…"
              class="link"
              onClick={() => act(s.name, "archive")}
            >
              archive
            </ActionButton>
          </div>
        ))
      )}
      {archived > 0 && <p class="muted tiny">{archived} archived — nothing is ever deleted.</p>}

      {viewed && (
        <div class="card col">
          <div class="row">
            <b class="grow">{viewed.name}</b>
            <button class="link" onClick={() => setViewed(null)}>
              close
            </button>
          </div>
          <pre class="out small">{viewed.body}</pre>
        </div>
      )}
      {slot.err && <div class="err">{slot.err}</div>}
    </>
  );
}
