import { useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { useLiveStatus } from "../../client/live-status";
import { platformTexts } from "../../client/platform";
import { useRead } from "../../client/read";
import { type Checkpoint, type Workspace } from "../../client/records";
import { whenText } from "../../client/time";
import { ActionButton } from "../../kit/ActionButton";
import { useFieldText } from "../../kit/field-text";
import { DONE_TEXT, NO_CHANGES_TEXT, outcomeText, shownRuns, TASK_MODES, type TaskMode } from "./code-rules";
import { RunCard } from "./RunCard";
import { SlicedText } from "./SlicedText";
import { useGitSummaries } from "./use-git-summaries";
import { WorkspaceCard } from "./WorkspaceCard";
import "./code.css";

const NO_WORKSPACES: readonly Workspace[] = [];

/** The registered code projects, a task for Claude on the selected one, and the latest Claude runs. */
export function CodeModeView() {
  const { runs, tick } = useLiveStatus();
  // The list is read once; after a failure it is read again on the next stream message or a retry.
  const [attempt, setAttempt] = useState(0);
  const workspacesRead = useRead(() => ask(endpoint("workspaces")), [attempt]);
  const workspaces = workspacesRead.value ?? NO_WORKSPACES;
  const listFailed = workspacesRead.failure !== null;
  const retry = (): void => setAttempt((n) => n + 1);
  const tickSeen = useRef(tick);
  useEffect(() => {
    if (tick === tickSeen.current) return;
    tickSeen.current = tick;
    if (listFailed) retry();
  }, [tick]);
  const summaries = useGitSummaries(workspaces, tick);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  // A draft per workspace, kept while the user visits other places.
  const prompt = useFieldText("", selectedId === null ? null : `code:${selectedId}`);
  const [mode, setMode] = useState<TaskMode>("INVESTIGATE");
  const [diff, setDiff] = useState<string | null>(null);
  // Kept with the workspace they belong to: an answer for one left meanwhile is not shown under another.
  const [undo, setUndo] = useState<{ workspace: string; points: Checkpoint[] } | null>(null);
  const slot = useBusySlot();

  useEffect(() => {
    if (selectedId === null && workspaces[0]) setSelectedId(workspaces[0].id);
  }, [workspaces]);

  const selected = workspaces.find((workspace) => workspace.id === selectedId) ?? null;
  const undoPoints = selected && undo?.workspace === selected.id ? undo.points : null;

  /** Runs one action; its answer becomes the outcome line. */
  const act = (name: string, action: () => Promise<unknown>): void => {
    void slot.run(name, async () => slot.setMsg(outcomeText(await action())));
  };
  const select = (workspace: Workspace): void => {
    setSelectedId(workspace.id);
    setUndo(null);
  };
  const showDiff = (workspace: Workspace): void =>
    act("diff", async () => {
      const answer = await ask(endpoint("gitDiff", { id: workspace.id }));
      setDiff(answer.diff || NO_CHANGES_TEXT);
      return DONE_TEXT;
    });
  const showUndoPoints = (workspace: Workspace): void =>
    act("undo", async () => {
      const points = await ask(endpoint("checkpoints", {}, { workspace: workspace.name }));
      setUndo({ workspace: workspace.id, points });
      return DONE_TEXT;
    });

  const message = slot.err || slot.msg;
  return (
    <div class="code-mode">
      {listFailed && (
        <div class="err row">
          <span class="grow">{`The projects could not be read: ${errorText(workspacesRead.failure)}`}</span>
          <button type="button" class="btn small" onClick={retry}>
            Retry
          </button>
        </div>
      )}
      {workspaces.length === 0 && !listFailed && (
        <div class="card muted">
          No projects yet. Add one: <span class="mono">{platformTexts().addWorkspace}</span>
        </div>
      )}
      {workspaces.map((workspace) => (
        <WorkspaceCard
          key={workspace.id}
          workspace={workspace}
          summary={summaries[workspace.id]}
          selected={workspace.id === selectedId}
          onSelect={() => select(workspace)}
        />
      ))}
      {selected && (
        <div class="card col">
          <div class="row wrap">
            <ActionButton
              slot={slot}
              name="vscode"
              running="Opening…"
              onClick={() => act("vscode", () => tell(endpoint("vscodeOpen"), { workspace: selected.id }))}
            >
              Open in VS Code
            </ActionButton>
            <ActionButton slot={slot} name="diff" running="Reading diff…" onClick={() => showDiff(selected)}>
              Show diff
            </ActionButton>
            <ActionButton slot={slot} name="undo" running="Reading…" onClick={() => showUndoPoints(selected)}>
              Undo points
            </ActionButton>
          </div>
          <textarea
            class="input"
            rows={3}
            aria-label="Task for Claude"
            placeholder={`Ask Claude about ${selected.name}…`}
            value={prompt.text}
            onInput={prompt.onInput}
          />
          <div class="row">
            <select
              class="input code-mode-pick"
              aria-label="Task mode"
              value={mode}
              onChange={(event) => setMode(event.currentTarget.value as TaskMode)}
            >
              {TASK_MODES.map((each) => (
                <option key={each} value={each}>
                  {each}
                </option>
              ))}
            </select>
            <span class="grow" />
            <ActionButton
              slot={slot}
              name="ask"
              running="Asking…"
              class="btn primary"
              disabled={!prompt.text.trim()}
              onClick={() =>
                act("ask", () => tell(endpoint("codeTask"), { workspace: selected.id, prompt: prompt.now(), mode }))
              }
            >
              Ask Claude
            </ActionButton>
          </div>
          {mode === "IMPLEMENT" && <div class="muted">IMPLEMENT edits files and needs your approval first.</div>}
        </div>
      )}
      {selected && undoPoints && (
        <div class="card col tight">
          <div class="lbl">Snapshots taken before ZUL changed anything in {selected.name}</div>
          {undoPoints.length === 0 && <div class="muted">None yet — one is taken before the first edit of a turn.</div>}
          {undoPoints.map((point) => (
            <div key={point.id} class="row ctxrow" data-checkpoint={point.id}>
              <span class="muted mono">{whenText(point.at)}</span>
              <span class="grow ellipsis">{point.note}</span>
              <ActionButton
                slot={slot}
                name={`restore:${point.id}`}
                running="Restoring…"
                class="btn small"
                onClick={() =>
                  act(`restore:${point.id}`, () =>
                    tell(endpoint("checkpointRestore"), { project: selected.name, checkpoint_id: point.id }),
                  )
                }
              >
                Restore…
              </ActionButton>
            </div>
          ))}
          <div class="muted tiny">Restoring is itself a change, so it asks for approval first.</div>
        </div>
      )}
      {message && (
        <div class="card muted" role="status">
          {message}
        </div>
      )}
      {diff !== null && <SlicedText text={diff} label="Unstaged diff" />}
      <div class="lbl">
        <img class="brandlogo" src="logos/claude.svg" alt="" width={16} height={16} /> Claude runs
      </div>
      {runs.length === 0 && <div class="muted">No Claude runs this session.</div>}
      {shownRuns(runs).map((run) => (
        <RunCard
          key={run.run_id ?? run.task_id}
          run={run}
          slot={slot}
          onStop={(runId) => act(`stop:${runId}`, () => tell(endpoint("runStop", { id: runId })))}
        />
      ))}
    </div>
  );
}
