import { useEffect, useState } from "preact/hooks";
import { ask, errorText, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { useRead } from "../../client/read";
import { Sheet } from "../../kit/Sheet";

export const DESCRIPTION_MAX = 80;

interface Props {
  /** Empty for a new skill. */
  name: string;
  onClose: (saved: boolean) => void;
}

/** Creates a skill, or edits an existing one's description and procedure. */
export function SkillEditor({ name, onClose }: Props) {
  const isNew = name === "";
  const [nameField, setNameField] = useState(name);
  const [description, setDescription] = useState("");
  const [procedure, setProcedure] = useState("");
  const [loaded, setLoaded] = useState(isNew);
  const slot = useBusySlot();

  const doc = useRead(isNew ? null : () => ask(endpoint("skill", { name })), [name]);
  useEffect(() => {
    if (!doc.value) return;
    setDescription(doc.value.description ?? "");
    setProcedure(doc.value.prose ?? doc.value.body ?? "");
    setLoaded(true);
  }, [doc.value]);
  useEffect(() => {
    if (!doc.failure) return;
    slot.setErr(errorText(doc.failure));
    setLoaded(true);
  }, [doc.failure]);

  const save = (): void => {
    void slot.run("save", async () => {
      await tell(endpoint("skillSave", { name: nameField.trim() }), {
        description: description.trim(),
        body: procedure,
      });
      onClose(true);
    });
  };
  const incomplete = !nameField.trim() || !description.trim() || !procedure.trim();

  return (
    <Sheet title={isNew ? "New skill" : name} onClose={() => onClose(false)}>
      <div class="body">
        {!loaded ? (
          <p class="muted">Opening…</p>
        ) : (
          <>
            {isNew && (
              <label class="field">
                <span class="lbl">Name</span>
                <input
                  class="input mono"
                  placeholder="lowercase-with-hyphens"
                  value={nameField}
                  onInput={(e) => setNameField(e.currentTarget.value)}
                />
              </label>
            )}
            <label class="field">
              <span class="lbl">One line, what it is for</span>
              <input
                class="input"
                maxLength={DESCRIPTION_MAX}
                value={description}
                onInput={(e) => setDescription(e.currentTarget.value)}
              />
            </label>
            <label class="field">
              <span class="lbl">The procedure</span>
              <textarea
                class="input"
                rows={12}
                value={procedure}
                onInput={(e) => setProcedure(e.currentTarget.value)}
              />
            </label>
            {slot.err && <div class="err">{slot.err}</div>}
            <button class="btn primary" disabled={!!slot.busy || incomplete} onClick={save}>
              {slot.busy ? "Saving…" : "Save"}
            </button>
            <p class="muted tiny">
              The description is capped at 80 characters: it is loaded on every single call, so it states the capability
              and stops.
            </p>
          </>
        )}
      </div>
    </Sheet>
  );
}
