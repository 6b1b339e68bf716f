import { useState } from "preact/hooks";
import { ask, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { useRead } from "../../client/read";
import { Icon } from "../../kit/icons";
import { SkillEditor } from "./SkillEditor";
import "./skills.css";
import { ignore } from "../../client/ignore";

/** The active skills, each started with one click, plus writing and editing skills. */
export function SkillList() {
  const read = useRead(() => ask(endpoint("skills")), []);
  const skills = (read.value ?? []).filter((s) => s.state === "active");
  // null: closed; "": a new skill; a name: that skill.
  const [editing, setEditing] = useState<string | null>(null);
  const slot = useBusySlot();

  const start = (name: string): void => {
    void slot.run(name, async () => {
      await tell(endpoint("command"), { content: `Use the ${name} skill.`, input_mode: "text" });
      slot.setMsg(`Started ${name}. Watch it in Home, or in the chat it opened.`);
    });
  };
  const closeEditor = (saved: boolean): void => {
    setEditing(null);
    if (saved) read.refresh().catch(ignore);
  };
  const message = slot.err || slot.msg;

  return (
    <>
      <div class="sechead">
        <h2>Your skills</h2>
        <button class="btn small" onClick={() => setEditing("")}>
          <Icon name="plus" size={14} /> New skill
        </button>
      </div>
      {skills.length === 0 && (
        <p class="muted">No skills yet — ZUL writes one when a job took real figuring out, and you can add your own.</p>
      )}
      {skills.length > 0 && (
        <div class="rowlist">
          {skills.map((s) => (
            <div key={s.name} class="card row skill-row">
              <button
                class="skill-row-pick"
                title={`Run ${s.name}`}
                disabled={!!slot.busy}
                onClick={() => start(s.name)}
              >
                <span class="tile">
                  <Icon name="play" />
                </span>
                <span class="grow col packed">
                  <b class="ellipsis">{s.name}</b>
                  <span class="muted ellipsis">
                    {slot.busy === s.name ? "Starting…" : s.description || "Click to run"}
                  </span>
                </span>
              </button>
              <button class="ibtn bare" aria-label={`Edit ${s.name}`} title="Edit" onClick={() => setEditing(s.name)}>
                <Icon name="dots" />
              </button>
            </div>
          ))}
        </div>
      )}
      {message && <div class="card muted">{message}</div>}
      {editing !== null && <SkillEditor name={editing} onClose={closeEditor} />}
    </>
  );
}
