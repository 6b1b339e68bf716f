import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import {
  initialPicker,
  INTERVAL_UNITS,
  localDate,
  REPEAT_CHOICES,
  scheduleSummary,
  scheduleText,
  WEEK_DAYS,
  type IntervalUnit,
  type PickerState,
  type WeekDay,
} from "./schedule";

interface Props {
  /** The owner's current schedule text; the picker starts afresh and reports its own at once. */
  value: string;
  onChange: (schedule: string) => void;
}

/** Writes a job's schedule from plain choices; reports the schedule text at once and at every change. */
export function SchedulePicker({ onChange }: Props) {
  const [p, setP] = useState<PickerState>(() => initialPicker(new Date()));
  const text = scheduleText(p);
  // Reported when the picker appears and at every change, whatever the owner held before.
  useEffect(() => onChange(text), [text]);
  const set = (changes: Partial<PickerState>): void => setP((old) => ({ ...old, ...changes }));
  const now = new Date();

  return (
    <div class="work-picker col">
      <div class="row wrap" role="group" aria-label="How often">
        {REPEAT_CHOICES.map((c) => (
          <button
            key={c.repeat}
            type="button"
            class={c.repeat === p.repeat ? "btn small btn-on" : "btn small"}
            aria-pressed={c.repeat === p.repeat}
            onClick={() => set({ repeat: c.repeat })}
          >
            {c.caption}
          </button>
        ))}
      </div>
      <div class="row wrap">
        {p.repeat === "once" && (
          <>
            <Field label="Date">
              <input
                class="input"
                type="date"
                aria-label="Date"
                min={localDate(now)}
                value={p.date}
                onInput={(e) => set({ date: e.currentTarget.value })}
              />
            </Field>
            <TimeField label="Time" value={p.time} set={set} />
          </>
        )}
        {p.repeat === "interval" && (
          <>
            <Field label="Every">
              <input
                class="input narrow"
                aria-label="Every"
                type="number"
                min={1}
                max={999}
                value={p.every}
                onInput={(e) => set({ every: e.currentTarget.value })}
              />
            </Field>
            <Field label="Unit">
              <select
                class="input"
                aria-label="Unit"
                value={p.unit}
                onChange={(e) => set({ unit: e.currentTarget.value as IntervalUnit })}
              >
                {INTERVAL_UNITS.map((u) => (
                  <option key={u} value={u}>
                    {u}
                  </option>
                ))}
              </select>
            </Field>
          </>
        )}
        {(p.repeat === "daily" || p.repeat === "weekdays") && <TimeField label="At" value={p.time} set={set} />}
        {p.repeat === "weekly" && (
          <>
            <Field label="Day">
              <select
                class="input"
                aria-label="Day"
                value={p.day}
                onChange={(e) => set({ day: e.currentTarget.value as WeekDay })}
              >
                {WEEK_DAYS.map((d) => (
                  <option key={d.day} value={d.day}>
                    {d.caption}
                  </option>
                ))}
              </select>
            </Field>
            <TimeField label="At" value={p.time} set={set} />
          </>
        )}
        {p.repeat === "cron" && (
          <Field label="Expression">
            <input
              class="input mono"
              aria-label="Expression"
              placeholder="minute hour day month weekday"
              value={p.cron}
              onInput={(e) => set({ cron: e.currentTarget.value })}
            />
          </Field>
        )}
      </div>
      <div class="muted tiny">{scheduleSummary(p, now)}</div>
      <div class="muted tiny mono">{text}</div>
    </div>
  );
}

function Field({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <label class="field">
      <span class="lbl">{label}</span>
      {children}
    </label>
  );
}

function TimeField({ label, value, set }: { label: string; value: string; set: (c: Partial<PickerState>) => void }) {
  return (
    <Field label={label}>
      <input
        class="input"
        type="time"
        aria-label={label}
        value={value}
        onInput={(e) => set({ time: e.currentTarget.value })}
      />
    </Field>
  );
}
