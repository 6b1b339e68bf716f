import { useState } from "preact/hooks";
import { ask, tell } from "../../client/api";
import { endpoint, type Call } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { useRead } from "../../client/read";
import { whenText } from "../../client/time";
import { ActionButton } from "../../kit/ActionButton";
import { SchedulePicker } from "./SchedulePicker";
import { ignore } from "../../client/ignore";

const EMPTY_DRAFT = { name: "", schedule: "", prompt: "" };

/** The scheduled jobs, and the form that adds one. */
export function SchedulesSection() {
  // A failed read keeps the list as it was.
  const read = useRead(() => ask(endpoint("schedules")), []);
  const jobs = read.value ?? [];
  const [formOpen, setFormOpen] = useState(false);
  const [draft, setDraft] = useState(EMPTY_DRAFT);
  const slot = useBusySlot();

  const load = (): Promise<void> => read.refresh().catch(ignore);

  const add = (): void => {
    void slot.run("add", async () => {
      await tell(endpoint("scheduleCreate"), draft);
      setDraft(EMPTY_DRAFT);
      setFormOpen(false);
      await load();
    });
  };
  // Pause, resume and remove fail quietly: the list simply stays as it was.
  const change = (call: Call<unknown>): void => {
    tell(call).then(load, ignore);
  };
  const ready = draft.name !== "" && draft.schedule !== "" && draft.prompt !== "";

  return (
    <>
      <div class="sechead">
        <h2>Scheduled</h2>
        <button class="btn small" onClick={() => setFormOpen(!formOpen)}>
          {formOpen ? "Cancel" : "Add schedule"}
        </button>
      </div>
      {formOpen && (
        <div class="card col">
          <label class="field">
            <span class="lbl">Name</span>
            <input
              class="input"
              placeholder="Morning summary"
              value={draft.name}
              onInput={(e) => {
                const name = e.currentTarget.value;
                setDraft((d) => ({ ...d, name }));
              }}
            />
          </label>
          <span class="lbl">When</span>
          <SchedulePicker value={draft.schedule} onChange={(schedule) => setDraft((d) => ({ ...d, schedule }))} />
          <label class="field">
            <span class="lbl">What ZUL should do</span>
            <textarea
              class="input"
              rows={3}
              placeholder="Written as if you had just asked for it"
              value={draft.prompt}
              onInput={(e) => {
                const prompt = e.currentTarget.value;
                setDraft((d) => ({ ...d, prompt }));
              }}
            />
          </label>
          <div>
            <ActionButton
              slot={slot}
              name="add"
              running="Scheduling…"
              class="btn primary"
              disabled={!ready}
              onClick={add}
            >
              Schedule it
            </ActionButton>
          </div>
        </div>
      )}
      {jobs.length === 0 && !formOpen && <p class="muted">Nothing scheduled yet.</p>}
      {jobs.length > 0 && (
        <div class="rowlist">
          {jobs.map((job) => {
            const active = job.state === "active";
            return (
              <div key={job.id} class="card row" data-job={job.name}>
                <span class={active ? "dot b-green" : "dot b-idle"} />
                <div class="grow col snug">
                  <b class="ellipsis" title={job.prompt}>
                    {job.name}
                  </b>
                  <span class="muted tiny mono">
                    {job.schedule}
                    {active ? ` · next ${whenText(job.next_run)}` : ` · ${job.state}`}
                  </span>
                </div>
                {active ? (
                  <button
                    class="link"
                    disabled={!!slot.busy}
                    onClick={() => change(endpoint("schedulePause", { id: job.id }))}
                  >
                    pause
                  </button>
                ) : (
                  <button
                    class="link"
                    disabled={!!slot.busy}
                    onClick={() => change(endpoint("scheduleResume", { id: job.id }))}
                  >
                    resume
                  </button>
                )}
                <button
                  class="link"
                  disabled={!!slot.busy}
                  onClick={() => change(endpoint("scheduleRemove", { id: job.id }))}
                >
                  remove
                </button>
              </div>
            );
          })}
        </div>
      )}
      {slot.err && <div class="err">{slot.err}</div>}
    </>
  );
}
