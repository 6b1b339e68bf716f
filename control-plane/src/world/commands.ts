import { HttpError } from "../http.js";
import type { Agent } from "./agent.js";
import type { Captures } from "./captures.js";
import type { Task, WorldData } from "./types.js";
import type { World } from "./world.js";

export type RoutedResult = Record<string, unknown> & { routed: string; conversation_id: string; task_id?: string };

const REPORT = /\b(report|brief|summary)\b/;
const SCREEN = /\b(screen|screenshot)\b|what do you see/;
const PC_CONTEXT = /what am i (doing|working on)|\bactive window\b|\bpc context\b/;
const FETCH_CHAT = /\b(fetch|import|read)\b.*\b(chat|whatsapp|messages)\b/;
const CLAUDE = /\b(claude|implement|refactor|fix|debug|investigate)\b/;
const EDITS = /\b(implement|refactor|fix|change|edit)\b/;
const OPEN = /^(?:please\s+)?open\s+(.+?)[.!]?$/;
const SKILL = /^use the (.+) skill\.?$/;
const REMEMBER = /^(?:please\s+)?remember(?: that)?\s+(.+)$/i;

/** Routes one typed or spoken command by simple keyword rules, the way the real router's kinds look. */
export class CommandRouter {
  constructor(
    private readonly world: World,
    private readonly agent: Agent,
    private readonly captures: Captures,
  ) {}

  private get data(): WorldData {
    return this.world.data;
  }

  route(content: string, conversationId: string | null, device: string | null): RoutedResult {
    const text = content.trim();
    const conversation = conversationId
      ? this.agent.conversation(conversationId)
      : this.agent.createConversation(text.slice(0, 48) || "New conversation");
    const cid = conversation.id;
    this.agent.say(cid, "user", text);
    const lower = text.toLowerCase();
    const newTask = (title = text): Task =>
      this.agent.createTask({ title: title.slice(0, 80), conversationId: cid, device });
    const finishWith = (task: Task, reply: string, toolCalls = 1): void =>
      this.agent.runTask(task, reply.split("\n")[0] ?? reply, () => this.agent.say(cid, "assistant", reply, toolCalls));

    // A skill run comes first: skill names may hold any of the other keywords.
    const skill = SKILL.exec(lower);
    const known = skill ? this.data.skills.find((s) => s.name === skill[1]) : undefined;
    if (known) {
      this.world.change("skill.used", { name: known.name }, () => (known.uses += 1));
      const task = newTask(`Use the ${known.name} skill`);
      finishWith(task, `Done with **${known.name}**:\n- ${known.description}\n- took ${EXECUTE_TEXT}`, 3);
      return { routed: "chat", conversation_id: cid, task_id: task.id };
    }
    if (REPORT.test(lower)) {
      const report = this.report("today");
      finishWith(newTask(), report, 2);
      return { routed: "report", conversation_id: cid, text: report, freshness: "live" };
    }
    if (SCREEN.test(lower)) {
      const capture = this.captures.take(null, device ?? this.selfName(), true);
      finishWith(newTask(), `Here is what I see: ${capture.description}`);
      return {
        routed: "screen",
        conversation_id: cid,
        path: capture.path,
        description: capture.description,
        freshness: capture.freshness,
      };
    }
    if (PC_CONTEXT.test(lower)) {
      const running = this.data.runs.filter((run) => run.status === "running" || run.status === "starting");
      const activeWindow = { process: "Code.exe", title: "invoice.ts — billing — Visual Studio Code" };
      finishWith(newTask(), `You are in **${activeWindow.process}**: ${activeWindow.title}.`);
      return {
        routed: "pc_context",
        conversation_id: cid,
        active_window: activeWindow,
        claude_running: running.map((run) => ({ run_id: run.run_id, mode: run.mode, workspace: run.workspace })),
        freshness: "just now",
      };
    }
    if (FETCH_CHAT.test(lower)) {
      const messages = this.data.web_chat.messages;
      finishWith(newTask(), `Imported ${messages.length} messages from ${this.data.web_chat.platform}.`);
      return { routed: "fetch_chat", conversation_id: cid, messages, platform: this.data.web_chat.platform };
    }
    const open = OPEN.exec(lower);
    if (open?.[1]) return this.open(open[1], text, cid, device);
    if (CLAUDE.test(lower)) {
      const workspace =
        this.data.workspaces.find((w) => lower.includes(w.name.toLowerCase())) ?? this.data.workspaces[0];
      if (workspace) {
        const mode = EDITS.test(lower) ? "IMPLEMENT" : "INVESTIGATE";
        const { status, task } = this.agent.startClaude(workspace.id, text, mode, device, cid);
        return { routed: "claude", conversation_id: cid, status, workspace: workspace.name, task_id: task.id };
      }
    }
    const remember = REMEMBER.exec(text);
    if (remember?.[1]) {
      const note = remember[1].replace(/[.!]+$/, "");
      const task = newTask();
      this.agent.runTask(task, "Noted", () => {
        this.world.change("memory.updated", { characters: note.length }, (data) => {
          data.memory.memory = `${data.memory.memory}\n- ${note}`.trim();
          const store = data.engine.memory["memory"];
          if (store) store.characters = data.memory.memory.length;
        });
        this.agent.say(cid, "assistant", `Noted: ${note}.`);
      });
      return { routed: "chat", conversation_id: cid, task_id: task.id };
    }
    const task = newTask();
    finishWith(task, chatReply(text));
    return { routed: "chat", conversation_id: cid, task_id: task.id };
  }

  private open(what: string, text: string, cid: string, device: string | null): RoutedResult {
    const workspace = this.data.workspaces.find((w) => w.name.toLowerCase() === what || w.id === what);
    const task = this.agent.createTask({ title: text.slice(0, 80), conversationId: cid, device });
    if (workspace) {
      this.agent.runTask(task, `Opened ${workspace.name}`, () =>
        this.agent.say(cid, "assistant", `Opened **${workspace.name}** in VS Code.`),
      );
      return { routed: "open_workspace", conversation_id: cid, status: "completed", workspace: workspace.name };
    }
    const app = what.replace(/^the\s+/, "");
    if (this.data.apps.denied.includes(app)) {
      this.agent.setState(task, "FAILED", { error: "Denied by policy" });
      this.agent.say(cid, "assistant", `I’m not allowed to open ${app}.`);
      throw new HttpError(403, {
        detail: `Opening ${app} is not allowed.`,
        reasons: [`${app} can change the whole system`, "it is on the list of apps ZUL never opens"],
      });
    }
    if (this.data.apps.pre_approved.includes(app)) {
      this.agent.runTask(task, `Opened ${app}`, () => {
        this.world.change("app.opened", { app }, (data) => data.apps.opened.push(app));
        this.agent.say(cid, "assistant", `Opened ${app}.`);
      });
      return { routed: "open_app", conversation_id: cid, status: "completed", app };
    }
    this.agent.requestApproval(
      {
        tool: "apps",
        action: `open ${app}`,
        risk: "LOW",
        target: app,
        reason: `${app} is not on the list of apps ZUL may open by itself.`,
        origin: "chat",
        effect: { kind: "open_app", app, conversation_id: cid },
      },
      task,
    );
    this.agent.say(cid, "assistant", `I need your approval to open ${app} — see the banner.`);
    return { routed: "open_app", conversation_id: cid, status: "pending_approval", app, task_id: task.id };
  }

  private selfName(): string {
    return this.data.devices.find((d) => d.self)?.name ?? "this PC";
  }

  /** A written report of a period: a title, a blank-free summary and the tasks it covers. */
  report(period: string): string {
    const now = this.world.now();
    const since = {
      today: startOfDay(now),
      yesterday: startOfDay(now) - 86400,
      "24h": now - 86400,
      week: now - 7 * 86400,
    }[period];
    const until = period === "yesterday" ? startOfDay(now) : now;
    const tasks = this.data.tasks.filter(
      (t) => since !== undefined && t.updated_at >= since && t.updated_at < until + 1,
    );
    const count = (state: string): number => tasks.filter((t) => t.state === state).length;
    const busy = tasks.filter((t) => ["EXECUTING", "VERIFYING", "CONTEXT"].includes(t.state)).length;
    return [
      `ZUL report — ${period}`,
      "",
      `${count("COMPLETED")} tasks completed`,
      `${count("FAILED")} failed and ${busy} still running`,
      `${this.data.approvals.length} approvals waiting for you`,
      "",
      ...tasks.slice(0, 10).map((t) => `- ${t.title}: ${t.state}`),
    ].join("\n");
  }
}

const EXECUTE_TEXT = "a couple of seconds";

function startOfDay(seconds: number): number {
  return Math.floor(seconds / 86400) * 86400;
}

function chatReply(text: string): string {
  return [
    `Here’s what I found about **${text.slice(0, 60)}**:`,
    "",
    "- I checked your recent files and notes.",
    "- Nothing needs your attention right now.",
    "",
    "Ask me to `open` a project or to **report** on the day.",
  ].join("\n");
}
