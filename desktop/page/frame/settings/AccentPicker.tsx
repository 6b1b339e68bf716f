import { useState } from "preact/hooks";
import { ACCENTS, applyAccent, currentAccent, type AccentId } from "../../client/accent";
import { Icon } from "../../kit/icons";

/** Eight swatches; a click recolours the page at once and keeps the choice. */
export function AccentPicker() {
  const [current, setCurrent] = useState<AccentId>(currentAccent);
  const label = ACCENTS.find((a) => a.id === current)?.label ?? "";
  return (
    <div class="card col">
      <div class="swatches">
        {ACCENTS.map((a) => (
          <button
            key={a.id}
            class={a.id === current ? "swatch swatch-on" : "swatch"}
            style={{ background: a.colour }}
            aria-label={a.label}
            title={a.label}
            aria-pressed={a.id === current}
            onClick={() => {
              applyAccent(a.id);
              setCurrent(a.id);
            }}
          >
            {a.id === current && <Icon name="check" size={14} />}
          </button>
        ))}
      </div>
      <div class="muted tiny">{label} — kept on this machine only.</div>
    </div>
  );
}
