import { useEffect, useRef, useState } from "preact/hooks";
import { ask } from "../../client/api";
import { endpoint } from "../../client/contract";
import { usePanelShown } from "../../client/panel-shown";
import { Reader, useRequestTarget } from "../../client/read";
import { GitSummary, type Workspace } from "../../client/records";
import { ignore } from "../../client/ignore";

/** A busy event stream re-reads a workspace's summary at most this often. */
export const SUMMARY_GAP_MS = 1000;

/**
 * The live git summary of every workspace: read when the list arrives and again on every change of
 * `tick` (each message of the event stream). Each workspace has its own reader, so one slow
 * repository delays only its own card, at most one read per workspace is in flight, and a burst of
 * messages costs one more read, not one per message. A failed read keeps the last summary. Nothing
 * is read while the panel is collapsed, and no answer is applied after the view went away.
 */
export function useGitSummaries(workspaces: readonly Workspace[], tick: number): Readonly<Record<string, GitSummary>> {
  const [summaries, setSummaries] = useState<Readonly<Record<string, GitSummary>>>({});
  const readers = useRef<Reader<GitSummary>[]>([]);
  const readAtTick = useRef(tick);
  const shown = usePanelShown();
  // Another acting computer has other summaries: they are read afresh.
  const target = useRequestTarget();

  useEffect(() => {
    if (!shown) return undefined;
    const current = workspaces.map(
      (workspace) =>
        new Reader(
          () => ask(endpoint("gitSummary", { id: workspace.id }, { summary: true })),
          (summary: GitSummary) => setSummaries((old) => ({ ...old, [workspace.id]: summary })),
          { gapMs: SUMMARY_GAP_MS },
        ),
    );
    readers.current = current;
    readAtTick.current = tick;
    for (const reader of current) reader.run().catch(ignore);
    return () => {
      for (const reader of current) reader.stop();
      readers.current = [];
    };
    // The tick is read here only to know which tick these first reads answer.
  }, [workspaces, shown, target]);

  useEffect(() => {
    if (tick === readAtTick.current) return;
    readAtTick.current = tick;
    for (const reader of readers.current) reader.run().catch(ignore);
  }, [tick]);

  return summaries;
}
