import type { GitSummary, Workspace } from "../../client/records";
import { changeCountsLine } from "./code-rules";

interface Props {
  workspace: Workspace;
  summary: GitSummary | undefined;
  selected: boolean;
  onSelect: () => void;
}

/** A workspace with its branch and change counts; a click selects it. */
export function WorkspaceCard({ workspace, summary, selected, onSelect }: Props) {
  return (
    <button
      type="button"
      class={selected ? "card code-ws-card code-ws-card-on" : "card code-ws-card"}
      aria-pressed={selected}
      data-workspace={workspace.id}
      onClick={onSelect}
    >
      <span class="row">
        <b class="grow ellipsis">{workspace.name}</b>
        <span class="muted mono">{summary ? summary.branch : "…"}</span>
      </span>
      <span class="muted mono ellipsis">{workspace.local_path}</span>
      {summary?.available && <span class="muted">{changeCountsLine(summary)}</span>}
    </button>
  );
}
