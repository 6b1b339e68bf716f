import { HttpError } from "../http.js";
import { SELF_DEVICE } from "./self-device.js";
import type { Approval, ChatMessage, Conversation, Run, Task } from "./types.js";
import type { World } from "./world.js";

/** Seconds a simulated task spends executing, then verifying. */
export const EXECUTE_SECONDS = 1;
export const VERIFY_SECONDS = 1;
/** Seconds between two steps of a simulated Claude run. */
const CLAUDE_STEP_SECONDS = 0.6;
const CLAUDE_STEPS = ["Reading the project", "Searching for the relevant code", "Editing files", "Running the tests"];

/** What an approved action does once the user said yes; kept on the approval as plain data. */
export type Effect =
  | { kind: "reply"; conversation_id: string | null; text: string }
  | { kind: "chat_send"; conversation_id: string | null; text: string }
  | { kind: "freelancer_submit"; text: string }
  | { kind: "checkpoint_restore"; workspace_id: string; checkpoint_id: string }
  | { kind: "open_app"; app: string; conversation_id: string | null }
  | { kind: "claude_run"; run_id: string };

export interface TaskOptions {
  title: string;
  executor?: string;
  device?: string | null;
  conversationId?: string | null;
  workspace?: string | null;
}

export interface ApprovalOptions {
  tool: string;
  action: string;
  risk: string;
  target: string;
  reason: string;
  text?: string;
  origin?: string;
  workspace?: string | null;
  effect: Effect;
}

/** The agent's moves: tasks that run, approvals that hold actions back, Claude runs, chat turns. */
export class Agent {
  /** Work held back while the engine is paused, started in order on resume. */
  private waiting: (() => void)[] = [];

  constructor(private readonly world: World) {}

  /** Runs `start` now, or queues it while the engine is paused ("new work will not start"). */
  private whenRunning(start: () => void, onHold: () => void): void {
    if (!this.data.engine.paused) return start();
    onHold();
    this.waiting.push(start);
  }

  /** Starts the work held back by a pause, once the engine runs again. */
  startQueued(): void {
    if (this.data.engine.paused) return;
    const queued = this.waiting;
    this.waiting = [];
    for (const start of queued) start();
  }

  /** Forgets queued work (the world it belonged to was replaced). */
  forgetQueued(): void {
    this.waiting = [];
  }

  private get data() {
    return this.world.data;
  }

  task(id: string): Task | undefined {
    return this.data.tasks.find((task) => task.id === id);
  }

  conversation(id: string): Conversation {
    const found = this.data.conversations.find((conversation) => conversation.id === id);
    if (!found) throw new HttpError(404, `conversation ${id} not found`);
    return found;
  }

  createConversation(title: string, persona: string | null = null): Conversation {
    const conversation: Conversation = {
      id: this.world.id("conv"),
      title,
      persona,
      last_message: "",
      updated_at: this.world.now(),
      messages: [],
      attachments: [],
    };
    this.world.change("conversation.created", { id: conversation.id, title }, (data) =>
      data.conversations.unshift(conversation),
    );
    return conversation;
  }

  /** Appends a message; the conversation moves to the top of the list like the real one's. */
  say(conversationId: string | null, role: string, content: string, toolCalls?: number): ChatMessage | null {
    if (!conversationId) return null;
    const conversation = this.data.conversations.find((c) => c.id === conversationId);
    if (!conversation) return null;
    const message: ChatMessage = {
      id: this.world.id("msg"),
      role,
      content,
      created_at: this.world.now(),
      metadata: toolCalls === undefined ? {} : { tool_calls: toolCalls },
    };
    this.world.change("conversation.message", { conversation_id: conversationId, id: message.id, role }, (data) => {
      conversation.messages.push(message);
      conversation.last_message = content.split("\n")[0] ?? "";
      conversation.updated_at = message.created_at;
      data.conversations = [conversation, ...data.conversations.filter((c) => c !== conversation)];
    });
    return message;
  }

  createTask(options: TaskOptions, state = "EXECUTING"): Task {
    const now = this.world.now();
    const task: Task = {
      id: this.world.id("task"),
      title: options.title,
      state,
      executor: options.executor ?? "engine",
      created_at: now,
      updated_at: now,
      device: options.device ?? SELF_DEVICE,
      conversation_id: options.conversationId ?? null,
      workspace: options.workspace ?? null,
      result: null,
      error: null,
    };
    this.world.change(
      "task.created",
      { id: task.id, title: task.title, state, executor: task.executor, device: task.device },
      (data) => data.tasks.unshift(task),
    );
    return task;
  }

  setState(task: Task, to: string, extra: Partial<Task> = {}): void {
    const from = task.state;
    this.world.change("task.state_changed", { id: task.id, title: task.title, from, to }, () => {
      Object.assign(task, extra, { state: to, updated_at: this.world.now() });
    });
  }

  /**
   * Runs a task through EXECUTING → VERIFYING → COMPLETED on the clock; `finish` runs at
   * completion (an assistant reply, a side effect). A task that was cancelled meanwhile stays so.
   */
  runTask(task: Task, result: string, finish?: () => void): void {
    this.whenRunning(
      () => this.executeTask(task.id, result, finish),
      () => this.setState(task, "QUEUED"),
    );
  }

  private executeTask(id: string, result: string, finish?: () => void): void {
    const task = this.task(id);
    if (!task || ["COMPLETED", "FAILED", "CANCELLED"].includes(task.state)) return;
    if (task.state !== "EXECUTING") this.setState(task, "EXECUTING");
    this.world.clock.after(EXECUTE_SECONDS, () => {
      const current = this.task(id);
      if (current?.state !== "EXECUTING") return;
      this.setState(current, "VERIFYING");
      this.world.clock.after(VERIFY_SECONDS, () => {
        const verifying = this.task(id);
        if (verifying?.state !== "VERIFYING") return;
        finish?.();
        this.setState(verifying, "COMPLETED", { result });
      });
    });
  }

  /** Holds an action back until the user decides; the task (if any) waits in WAITING_APPROVAL. */
  requestApproval(options: ApprovalOptions, task: Task | null): Approval {
    const approval: Approval = {
      id: this.world.id("appr"),
      tool: options.tool,
      action: options.action,
      risk: options.risk,
      target: options.target,
      workspace: options.workspace ?? null,
      reason: options.reason,
      detail: {
        ...(options.text === undefined ? {} : { params: { text: options.text } }),
        ...(options.origin === undefined ? {} : { origin: options.origin }),
      },
      created_at: this.world.now(),
      task_id: task?.id ?? null,
      device: task?.device ?? SELF_DEVICE,
      effect: options.effect,
    };
    if (task && task.state !== "WAITING_APPROVAL") this.setState(task, "WAITING_APPROVAL");
    this.world.change(
      "approval.created",
      { id: approval.id, tool: approval.tool, action: approval.action, task_id: approval.task_id },
      (data) => data.approvals.push(approval),
    );
    return approval;
  }

  /** The user's decision: an approval lets its action and task go on; a rejection fails the task. */
  decide(id: string, approve: boolean, decidedBy: string): void {
    const approval = this.data.approvals.find((a) => a.id === id);
    if (!approval) throw new HttpError(404, `approval ${id} not found or already decided`);
    this.world.change("approval.decided", { id, approved: approve, decided_by: decidedBy }, (data) => {
      data.approvals = data.approvals.filter((a) => a !== approval);
    });
    const task = approval.task_id ? this.task(approval.task_id) : undefined;
    if (!approve) {
      if (task) this.setState(task, "FAILED", { error: `Rejected by ${decidedBy}` });
      const effect = approval.effect as Effect | undefined;
      if (effect?.kind === "claude_run") this.finishRun(effect.run_id, "rejected", null);
      this.say(task?.conversation_id ?? null, "assistant", `Okay, I won’t ${approval.action}.`);
      return;
    }
    const effect = approval.effect as Effect | undefined;
    if (effect?.kind === "claude_run") {
      this.startRunSteps(effect.run_id);
      return;
    }
    if (task) this.runTask(task, `Approved: ${approval.action}`, () => effect && this.apply(effect));
    else if (effect) this.apply(effect);
  }

  private apply(effect: Effect): void {
    switch (effect.kind) {
      case "reply":
        this.say(effect.conversation_id, "assistant", effect.text);
        break;
      case "chat_send":
        this.world.change("chat.sent", { text: effect.text }, (data) => {
          data.web_chat.messages.push({
            direction: "out",
            sender: "Alex",
            time: clockText(this.world.now()),
            text: effect.text,
          });
        });
        this.say(effect.conversation_id, "assistant", `Sent: “${effect.text}”`);
        break;
      case "freelancer_submit":
        this.world.change("freelancer.submitted", { characters: effect.text.length });
        break;
      case "checkpoint_restore": {
        const workspace = this.data.workspaces.find((w) => w.id === effect.workspace_id);
        if (!workspace) break;
        this.world.change(
          "workspace.restored",
          { workspace: workspace.id, checkpoint_id: effect.checkpoint_id },
          () => {
            workspace.diff = "";
            workspace.git.counts = { changed: 0, staged: 0, untracked: 0 };
          },
        );
        break;
      }
      case "open_app":
        this.world.change("app.opened", { app: effect.app }, (data) => data.apps.opened.push(effect.app));
        this.say(effect.conversation_id, "assistant", `Opened ${effect.app}.`);
        break;
      case "claude_run":
        this.startRunSteps(effect.run_id);
        break;
    }
  }

  /** Starts a Claude run on a workspace; IMPLEMENT edits files, so it waits for approval first. */
  startClaude(
    workspaceId: string,
    prompt: string,
    mode: string,
    device: string | null,
    conversationId: string | null = null,
  ): { status: string; run: Run; task: Task } {
    const workspace = this.data.workspaces.find((w) => w.id === workspaceId || w.name === workspaceId);
    if (!workspace) throw new HttpError(404, `workspace ${workspaceId} not found`);
    const title = prompt.trim().split("\n")[0]?.slice(0, 80) || `${mode} ${workspace.name}`;
    const task = this.createTask({
      title,
      executor: "claude",
      device,
      conversationId,
      workspace: workspace.id,
    });
    const now = this.world.now();
    const run: Run = {
      run_id: this.world.id("run"),
      task_id: task.id,
      status: "starting",
      mode,
      workspace: workspace.id,
      prompt,
      current_activity: null,
      tool_calls: 0,
      files_inspected: 0,
      files_modified: [],
      result: null,
      error: null,
      started_at: now,
      updated_at: now,
    };
    this.world.change("claude.queued", { run_id: run.run_id, task_id: task.id, mode }, (data) => data.runs.push(run));
    if (mode === "IMPLEMENT") {
      this.requestApproval(
        {
          tool: "claude",
          action: `edit files in ${workspace.name}`,
          risk: "MEDIUM",
          target: workspace.local_path,
          workspace: workspace.name,
          reason: "IMPLEMENT lets Claude change files in the project.",
          text: prompt,
          origin: "code",
          effect: { kind: "claude_run", run_id: run.run_id },
        },
        task,
      );
      return { status: "pending_approval", run, task };
    }
    let status = "started";
    this.whenRunning(
      () => this.startRunSteps(run.run_id),
      () => {
        status = "queued";
        this.world.change(
          "claude.queued",
          { run_id: run.run_id, task_id: task.id, paused: true },
          () => (run.status = "queued"),
        );
        this.setState(task, "QUEUED");
      },
    );
    return { status, run, task };
  }

  private run(runId: string): Run | undefined {
    return this.data.runs.find((run) => run.run_id === runId);
  }

  private startRunSteps(runId: string): void {
    const run = this.run(runId);
    // Only a run that has not begun starts: a stopped one stays stopped.
    if (!run || (run.status !== "starting" && run.status !== "queued")) return;
    const task = this.task(run.task_id);
    if (task && task.state !== "EXECUTING") this.setState(task, "EXECUTING");
    this.world.change("claude.started", { run_id: runId, task_id: run.task_id, mode: run.mode }, () => {
      run.status = "running";
      run.current_activity = CLAUDE_STEPS[0] ?? null;
      run.updated_at = this.world.now();
    });
    const step = (index: number): void => {
      this.world.clock.after(CLAUDE_STEP_SECONDS, () => {
        const current = this.run(runId);
        if (current?.status !== "running") return;
        if (index >= CLAUDE_STEPS.length) {
          this.finishRun(runId, "completed", `Finished: ${current.prompt.trim().slice(0, 60)}`);
          return;
        }
        const activity = CLAUDE_STEPS[index] ?? "";
        // A run's progress is part of the work picture, so its record asks the panel to re-read runs.
        this.world.change("claude.progress", { run_id: runId, current_activity: activity }, () => {
          current.current_activity = activity;
          current.tool_calls += 2;
          current.files_inspected += 3;
          if (current.mode === "IMPLEMENT" && activity === "Editing files")
            current.files_modified = [...current.files_modified, "src/index.ts"];
          current.updated_at = this.world.now();
        });
        this.world.change("claude.output", { run_id: runId, text: `${activity}…` });
        step(index + 1);
      });
    };
    step(1);
  }

  /** A run that ended before it began takes its waiting approval with it: nothing is left to approve. */
  private withdrawApprovalsOf(runId: string): void {
    const held = this.data.approvals.filter((a) => {
      const effect = a.effect as Effect | undefined;
      return effect?.kind === "claude_run" && effect.run_id === runId;
    });
    for (const approval of held) {
      this.world.change("approval.withdrawn", { id: approval.id, run_id: runId }, (data) => {
        data.approvals = data.approvals.filter((a) => a !== approval);
      });
    }
  }

  /** Ends a run (completed, stopped, rejected or failed) and moves its task along. */
  finishRun(runId: string, status: string, result: string | null): Run {
    const run = this.run(runId);
    if (!run) throw new HttpError(404, `run ${runId} not found`);
    const type = status === "completed" ? "claude.completed" : "claude.stopped";
    this.world.change(type, { run_id: runId, task_id: run.task_id, status }, () => {
      run.status = status;
      run.current_activity = null;
      run.result = result;
      run.updated_at = this.world.now();
    });
    if (status !== "completed") this.withdrawApprovalsOf(runId);
    const task = this.task(run.task_id);
    if (!task || ["COMPLETED", "FAILED", "CANCELLED"].includes(task.state)) return run;
    if (status === "completed") {
      this.setState(task, "VERIFYING");
      this.world.clock.after(VERIFY_SECONDS, () => {
        const verifying = this.task(task.id);
        if (verifying?.state !== "VERIFYING") return;
        this.say(verifying.conversation_id, "assistant", `Claude finished **${verifying.title}**.`, run.tool_calls);
        this.setState(verifying, "COMPLETED", { result });
      });
    } else if (status === "stopped") this.setState(task, "CANCELLED");
    return run;
  }
}

/** Two-digit hour and minute of a moment, UTC (the simulator has no user time zone). */
export function clockText(seconds: number): string {
  return new Date(seconds * 1000).toISOString().slice(11, 16);
}
