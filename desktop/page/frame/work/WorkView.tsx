import { useLiveStatus } from "../../client/live-status";
import { SkillList } from "../../workbench/skills/SkillList";
import { Icon, type IconName } from "../../kit/icons";
import { PageTitle } from "../../kit/PageTitle";
import type { WorkspaceMode } from "../../kit/places";
import { SchedulesSection } from "./SchedulesSection";
import "./work.css";

interface Props {
  openMode: (mode: WorkspaceMode) => void;
}

function scrollToAnchor(id: string): void {
  document.getElementById(id)?.scrollIntoView({ behavior: "smooth", block: "start" });
}

/** Where the user starts work and automates it: readiness, shortcuts, skills and schedules. */
export function WorkView({ openMode }: Props) {
  const { online, engine } = useLiveStatus();
  const ready = online && engine?.model_reachable === true && !engine.paused;
  const title = ready ? "ZUL is ready" : engine?.paused ? "ZUL is paused" : "ZUL is offline";
  const line = ready ? "What should I work on?" : engine?.reason || "Waiting for the local model.";
  const activeSkills = (engine?.skills.skills ?? []).filter((s) => s.state === "active").length;

  const minis: readonly { title: string; sub: string; icon: IconName; go: () => void }[] = [
    { title: "Code", sub: "Projects and Claude", icon: "code", go: () => openMode("Code") },
    { title: "Web", sub: "The browser here", icon: "globe", go: () => openMode("Web") },
    { title: "Schedule", sub: "Run something later", icon: "clock", go: () => scrollToAnchor("work-schedules") },
    { title: "Automation", sub: `${activeSkills} skills`, icon: "swap", go: () => scrollToAnchor("work-skills") },
  ];

  return (
    <>
      <PageTitle
        title="Work"
        sub="Your AI workspace"
        right={
          <button class="ibtn accent" aria-label="New task" title="New task" onClick={() => openMode("Chat")}>
            <Icon name="plus" />
          </button>
        }
      />
      <div class="work-ready-card">
        <img src="art/ready-card.webp" alt="" />
        <div class="col grow work-ready-body">
          <div class="work-ready-t">
            <span class={ready ? "sdot sdot-on" : "sdot sdot-off"} />
            {title}
          </div>
          <div class="muted">{line}</div>
          <button class="btn primary" onClick={() => openMode("Chat")}>
            <Icon name="play" size={16} /> Start a task
          </button>
        </div>
      </div>
      <div class="grid4">
        {minis.map((m) => (
          <button key={m.title} class="mini" onClick={m.go}>
            <span class="tile">
              <Icon name={m.icon} />
            </span>
            <span class="col packed">
              <span class="work-mini-t">{m.title}</span>
              <span class="work-mini-s">{m.sub}</span>
            </span>
          </button>
        ))}
      </div>
      <div id="work-skills" />
      <SkillList />
      <div id="work-schedules" />
      <SchedulesSection />
    </>
  );
}
