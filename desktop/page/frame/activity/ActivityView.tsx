import { logKey, useLiveStatus } from "../../client/live-status";
import { TimeAgo } from "../../kit/TimeAgo";
import { stateChipText, taskColour } from "./task-colour";
import "./activity.css";

export const TASKS_SHOWN = 50;
export const EVENTS_SHOWN = 60;

const CLOCK = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

/** Tasks with their states and the live event log, newest event first; drawn inside the frame's body. */
export function ActivityView() {
  const { tasks, log } = useLiveStatus();
  const events = log.slice(-EVENTS_SHOWN).reverse();
  return (
    <>
      <div class="lbl">Tasks</div>
      {tasks.length === 0 && <p class="muted">Nothing has run yet.</p>}
      {tasks.slice(0, TASKS_SHOWN).map((task) => {
        const colour = taskColour(task.state);
        return (
          <div key={task.id} class="card row" data-task={task.id}>
            <span class={`dot b-${colour}`} />
            <span class="grow ellipsis">{task.title}</span>
            <span class={`chip s-${colour}`}>{stateChipText(task.state)}</span>
            <span class="muted">
              <TimeAgo seconds={task.updated_at} />
            </span>
          </div>
        );
      })}
      <div class="lbl">Live events</div>
      {events.map((record) => (
        <div key={logKey(record)} class="act-ev">
          <span class="mono muted">{CLOCK.format(new Date(record.ts * 1000))}</span>
          <span class="dot b-idle" />
          <span class="mono ellipsis">{record.type}</span>
        </div>
      ))}
    </>
  );
}
