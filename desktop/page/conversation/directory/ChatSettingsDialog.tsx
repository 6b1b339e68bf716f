import { useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText, fileToBase64, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { Icon } from "../../kit/icons";
import { BareSheet } from "../../kit/Sheet";
import { SkillEditor } from "../../workbench/skills/SkillEditor";
import { type SkillOffer } from "../../client/records";
import { CARD_PALETTE, cardKind, ICON_MAX_BYTES, ICON_TOO_LARGE_TEXT, modeTag } from "./card-rules";
import { CardIconBox } from "./KindIcon";

interface Props {
  /** The chat to edit; absent to add a chat card. */
  id?: string;
  onClose: () => void;
  onSaved: (answer: unknown) => void;
}

const ARROW_STEPS: Readonly<Record<string, number>> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

/** "" sends the kind's default icon back; undefined leaves the icon out of the save. */
type IconToSend = string | undefined;

function SkillRow({
  skill,
  selected,
  onToggle,
  onEdit,
}: {
  skill: SkillOffer;
  selected: boolean;
  onToggle: () => void;
  onEdit: () => void;
}) {
  return (
    <div
      class="skillpick"
      role="checkbox"
      aria-checked={selected}
      tabIndex={0}
      onClick={onToggle}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== " " && event.key !== "Enter")) return;
        event.preventDefault();
        onToggle();
      }}
    >
      <span class={selected ? "checkmark checkmark-on" : "checkmark"}>
        {selected && <Icon name="check" size={14} />}
      </span>
      <span class="grow">
        <b>{skill.name}</b>
        {skill.description && <span class="muted tiny">{skill.description}</span>}
      </span>
      <button
        type="button"
        class="btn small"
        onClick={(event) => {
          event.stopPropagation();
          onEdit();
        }}
      >
        Edit
      </button>
    </div>
  );
}

/** Adds a chat card, or edits one chat's name, purpose, card look and skills. */
export function ChatSettingsDialog({ id, onClose, onSaved }: Props) {
  const editing = id !== undefined;
  const [name, setName] = useState("");
  const [purpose, setPurpose] = useState("");
  const [chosenSkills, setSelected] = useState<readonly string[]>([]);
  // The chat may use every skill, those added later too, until the user picks its skills.
  const [everySkill, setEverySkill] = useState(false);
  const [offered, setOffered] = useState<readonly SkillOffer[] | null>(null);
  const [persona, setPersona] = useState<string | null>(null);
  // A new card starts slate; a stored card keeps its colour, "" being its kind's own.
  const [colour, setColour] = useState("slate");
  const [picture, setPicture] = useState("");
  const [iconToSend, setIconToSend] = useState<IconToSend>(undefined);
  const [palette, setPalette] = useState<readonly string[]>(CARD_PALETTE);
  const [skillEdited, setSkillEdited] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const nameField = useRef<HTMLInputElement>(null);
  const swatches = useRef<HTMLDivElement>(null);
  const slot = useBusySlot();

  const readSkillsOnOffer = (): Promise<void> => ask(endpoint("skills")).then(setOffered);

  useEffect(() => {
    const fail = (error: unknown): void => slot.setErr(errorText(error));
    if (!editing) {
      readSkillsOnOffer().catch(fail);
      return;
    }
    ask(endpoint("chatSettings", { id })).then((settings) => {
      const onOffer = settings.available_skills;
      setName(settings.title);
      setPurpose(settings.purpose);
      setPersona(settings.persona);
      setColour(settings.color ?? "");
      setPicture(settings.icon ?? "");
      setOffered(onOffer);
      setSelected(settings.skills ?? []);
      setEverySkill(settings.skills === null);
      if (settings.palette.length) setPalette(settings.palette);
    }, fail);
  }, [id]);

  const standing = !!persona && persona !== "custom";
  const selected = everySkill ? (offered ?? []).map((skill) => skill.name) : chosenSkills;
  // Two presses can come before the next draw: each starts from the choice the one before made,
  // not from what was last drawn.
  const everySkillNow = useRef(everySkill);
  everySkillNow.current = everySkill;
  const toggle = (skill: string): void => {
    const fromEvery = everySkillNow.current;
    everySkillNow.current = false;
    setEverySkill(false);
    setSelected((now) => {
      const from = fromEvery ? (offered ?? []).map((offer) => offer.name) : now;
      return from.includes(skill) ? from.filter((name) => name !== skill) : [...from, skill];
    });
  };

  const choosePicture = async (file: File | undefined): Promise<void> => {
    if (!file) return;
    if (file.size > ICON_MAX_BYTES) {
      slot.setErr(ICON_TOO_LARGE_TEXT);
      return;
    }
    try {
      const address = `data:${file.type || "image/png"};base64,${await fileToBase64(file)}`;
      setPicture(address);
      setIconToSend(address);
      slot.setErr("");
    } catch (error) {
      slot.setErr(errorText(error));
    }
  };

  const save = (): void => {
    void slot.run("save", async () => {
      const fields = {
        title: editing ? name : name || "New chat",
        purpose,
        // What the user did not change goes back as it came.
        skills: everySkill ? null : selected,
        color: colour,
        ...(iconToSend === undefined ? {} : { icon: iconToSend }),
      };
      const answer = editing
        ? await tell(endpoint("chatSettingsSave", { id }), fields)
        : await tell(endpoint("chatCardCreate"), fields);
      onSaved(answer);
    });
  };

  const skillsClosed = (saved: boolean): void => {
    setSkillEdited(null);
    if (saved) readSkillsOnOffer().catch((error: unknown) => slot.setErr(errorText(error)));
  };

  const title = editing ? "Chat settings" : "Add chat";
  const agent = selected.length > 0;
  return (
    <>
      {/* Typing starts in the name; while a skill is edited, Escape is the editor's. */}
      <BareSheet label={title} onClose={onClose} closeOnEscape={skillEdited === null} start={nameField}>
        <div class="sheet-head">
          <h2>{title}</h2>
          <button type="button" class="btn small" onClick={onClose}>
            Close
          </button>
        </div>
        <div class="body col settingsform">
          <label class="field">
            <span class="lbl">Name</span>
            <input
              ref={nameField}
              class="input"
              placeholder="e.g. Study buddy"
              value={name}
              onInput={(event) => setName(event.currentTarget.value)}
            />
          </label>
          <label class="field">
            <span class="lbl">What it is for</span>
            <textarea
              class="input"
              rows={2}
              placeholder="e.g. Quiz me on Python every evening"
              disabled={standing}
              value={purpose}
              onInput={(event) => setPurpose(event.currentTarget.value)}
            />
          </label>
          {standing && <p class="muted tiny">A standing chat keeps its own role; its skills are yours to choose.</p>}

          <b>Card</b>
          <div class="cardlook">
            <div
              class={`dir-card dir-card-mini ${colour ? `pal-${colour}` : `k-${cardKind(persona)}`}`}
              aria-hidden="true"
            >
              <CardIconBox kind={persona} picture={picture} />
              <span class="dir-title">{name || "New chat"}</span>
            </div>
            <div class="col">
              <div
                ref={swatches}
                class="swatches"
                role="radiogroup"
                aria-label="Card colour"
                onKeyDown={(event) => {
                  const step = ARROW_STEPS[event.key];
                  if (!step) return;
                  event.preventDefault();
                  const next = palette[(palette.indexOf(colour) + step + palette.length) % palette.length] ?? colour;
                  setColour(next);
                  swatches.current?.querySelector<HTMLElement>(`[data-swatch="${next}"]`)?.focus();
                }}
              >
                {palette.map((swatch) => (
                  <button
                    key={swatch}
                    type="button"
                    role="radio"
                    aria-checked={swatch === colour}
                    aria-label={swatch}
                    title={swatch}
                    data-swatch={swatch}
                    // One stop in the tab order; the arrow keys move between the colours.
                    tabIndex={swatch === colour || (!palette.includes(colour) && swatch === palette[0]) ? 0 : -1}
                    class={`swatch pal-${swatch}${swatch === colour ? " swatch-on" : ""}`}
                    onClick={() => setColour(swatch)}
                  />
                ))}
              </div>
              <div class="row">
                <button type="button" class="btn small" onClick={() => picker.current?.click()}>
                  {picture ? "Change icon" : "Upload icon"}
                </button>
                <input
                  ref={picker}
                  type="file"
                  accept="image/*"
                  hidden
                  onChange={(event) => {
                    const input = event.currentTarget;
                    void choosePicture(input.files?.[0]).finally(() => (input.value = ""));
                  }}
                />
                {picture && (
                  <button
                    type="button"
                    class="btn small"
                    onClick={() => {
                      setPicture("");
                      setIconToSend("");
                    }}
                  >
                    Default
                  </button>
                )}
              </div>
            </div>
          </div>

          <div class="row">
            <b class="grow">Skills</b>
            <span class={`modetag ${agent ? "agent" : "chat"}`}>{modeTag(selected.length)}</span>
          </div>
          <p class="muted tiny">
            {agent
              ? "With skills this chat is an agent: it can act on this PC using them. Click a skill to add or remove it; Edit changes what it does."
              : "No skills: a plain chat that only talks. Add skills to make it an agent."}
          </p>
          <div class="card skilllist">
            {offered?.map((skill) => (
              <SkillRow
                key={skill.name}
                skill={skill}
                selected={selected.includes(skill.name)}
                onToggle={() => toggle(skill.name)}
                onEdit={() => setSkillEdited(skill.name)}
              />
            ))}
            {offered?.length === 0 && <p class="muted skillnone">No skills yet.</p>}
            <div
              class="skillpick"
              role="button"
              tabIndex={0}
              onClick={() => setSkillEdited("")}
              onKeyDown={(event) => {
                if (event.key !== "Enter") return;
                event.preventDefault();
                setSkillEdited("");
              }}
            >
              <Icon name="plus" size={16} />
              <span>New skill</span>
            </div>
          </div>
          {slot.err && <div class="err">{slot.err}</div>}
          <button type="button" class="btn primary" disabled={!!slot.busy || offered === null} onClick={save}>
            {slot.busy ? "Saving…" : editing ? "Save" : "Add chat"}
          </button>
        </div>
      </BareSheet>
      {/* Beside the dialog, not in it: the editor keeps the keyboard to itself while it shows. */}
      {skillEdited !== null && <SkillEditor name={skillEdited} onClose={skillsClosed} />}
    </>
  );
}
