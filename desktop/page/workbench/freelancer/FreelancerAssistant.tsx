import { useEffect, useState } from "preact/hooks";
import { ask, emptyAsDefault, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { copyText } from "../../client/clipboard";
import { refreshWork } from "../../client/live-status";
import { ProjectAnswer } from "../../client/records";
import { ActionButton } from "../../kit/ActionButton";
import { useInSight } from "../../kit/in-sight";
import { budgetLine, DESCRIPTION_LIMIT, skillsLine, wordCount } from "./freelancer-rules";
import "./freelancer.css";
import { ignore } from "../../client/ignore";

/**
 * One Freelancer project at a time: the user's profile, the project read from the screen, a
 * proposal written locally and edited by hand, then inserted into the bid form or submitted — which
 * waits for the user's approval.
 */
export function FreelancerAssistant() {
  const [profile, setProfile] = useState("");
  // The text the last save stored; the profile shows as saved only while it still reads so.
  const [savedText, setSavedText] = useState<string | null>(null);
  const [profileOpen, setProfileOpen] = useState(false);
  const [project, setProject] = useState<ProjectAnswer | null>(null);
  const [proposal, setProposal] = useState("");
  const [instruction, setInstruction] = useState("");
  const slot = useBusySlot();

  useEffect(() => {
    let shown = true;
    ask(endpoint("freelancerProfile")).then(
      (answer) => {
        if (!shown) return;
        setProfile(answer.text);
        // An empty profile opens itself; one the user opened while it loaded stays open.
        setProfileOpen((open) => open || answer.text === "");
      },
      () => shown && setProfileOpen(true),
    );
    return () => {
      shown = false;
    };
  }, []);

  // Saving may start beside another action, so its button stays usable; every other action
  // waits while anything runs.
  const save = (): void =>
    void slot.run(
      "save",
      async () => {
        const text = profile;
        await tell(endpoint("freelancerProfileSave"), { text });
        setSavedText(text);
      },
      { takeOver: true },
    );
  const readProject = (): void =>
    void slot.run("fetch", async () => setProject(await ask(endpoint("freelancerProject"))));
  const writeProposal = (conversationId: string): void =>
    void slot.run("prop", async () => {
      const answer = await ask(endpoint("conversationProposal", { id: conversationId }), {
        instruction: emptyAsDefault(instruction),
      });
      setProposal(answer.proposal);
    });
  const insert = (): void =>
    void slot.run("ins", async () => {
      await tell(endpoint("freelancerInsert"), { text: proposal });
      slot.setMsg("Inserted into the bid form — not submitted.");
    });
  const submit = (): void =>
    void slot.run("sub", async () => {
      await tell(endpoint("freelancerSubmit"), { text: proposal });
      await refreshWork().catch(ignore);
      slot.setMsg("Submission requested — approve it in the banner.");
    });

  const saved = savedText === profile;
  const message = slot.err || slot.msg;
  const messageBox = useInSight<HTMLDivElement>(message);
  const details = project?.project;
  return (
    <div class="body">
      <details class="card" open={profileOpen} onToggle={(event) => setProfileOpen(event.currentTarget.open)}>
        <summary class="lbl pointer">Your professional context {saved && "· saved"}</summary>
        <textarea
          class="input gap8 fl-profile-box"
          aria-label="Your professional context"
          placeholder="Skills, years, notable projects, rates, availability. Proposals only use what you write here."
          value={profile}
          onInput={(event) => setProfile(event.currentTarget.value)}
        />
        <button type="button" class="btn gap8" aria-busy={slot.isRunning("save")} onClick={save}>
          {slot.isRunning("save") ? "Saving…" : "Save"}
        </button>
      </details>
      <div class="row">
        <ActionButton slot={slot} name="fetch" running="Reading project…" class="btn primary" onClick={readProject}>
          Read project on screen
        </ActionButton>
      </div>
      {project && details && (
        <>
          <div class="card col tight" data-project={project.conversation_id}>
            <b>{details.title || "Project"}</b>
            <div class="muted">{budgetLine(details)}</div>
            <div class="muted">{skillsLine(details)}</div>
            <p class="keeplines">{details.description.slice(0, DESCRIPTION_LIMIT)}</p>
          </div>
          <input
            class="input"
            aria-label="Instruction"
            placeholder="Instruction (optional), e.g. mention fixed-price milestones"
            value={instruction}
            onInput={(event) => setInstruction(event.currentTarget.value)}
          />
          <div class="row">
            <ActionButton
              slot={slot}
              name="prop"
              running="Writing locally…"
              class="btn soft"
              onClick={() => writeProposal(project.conversation_id)}
            >
              {proposal ? "Regenerate" : "Generate proposal"}
            </ActionButton>
          </div>
          <textarea
            class="input fl-proposal-box"
            aria-label="Proposal"
            value={proposal}
            onInput={(event) => setProposal(event.currentTarget.value)}
          />
          <div class="row">
            <span class="muted">{wordCount(proposal)} words</span>
            <span class="grow" />
            <button type="button" class="btn" disabled={!proposal} onClick={() => copyText(proposal)}>
              Copy
            </button>
            <ActionButton slot={slot} name="ins" running="Inserting…" disabled={!proposal} onClick={insert}>
              Insert
            </ActionButton>
            <ActionButton
              slot={slot}
              name="sub"
              running="Submitting…"
              class="btn primary"
              disabled={!proposal}
              onClick={submit}
            >
              Submit…
            </ActionButton>
          </div>
        </>
      )}
      {message && (
        <div class="card muted" role="status" ref={messageBox}>
          {message}
        </div>
      )}
      <div class="muted">One project at a time, your review, your approval. No bulk bidding.</div>
    </div>
  );
}
