import { Component, Fragment, type ComponentChildren } from "preact";
import { errorText } from "../client/api";

export const PROBLEM_TITLE = "This view hit a problem";

/** What a boundary draws instead of its content: the error's text and a way to draw the content afresh. */
export type Fallback = (problem: string, reload: () => void) => ComponentChildren;

interface Props {
  fallback?: Fallback;
  children: ComponentChildren;
}

interface State {
  problem: string | null;
  /** Bumped by "Reload view", so the content mounts anew with fresh state. */
  generation: number;
}

export function ProblemCard({ problem, reload }: { problem: string; reload: () => void }) {
  return (
    <div class="card col problem" role="alert">
      <b>{PROBLEM_TITLE}</b>
      <div class="muted mono problem-text">{problem}</div>
      <div>
        <button type="button" class="btn small primary" onClick={reload}>
          Reload view
        </button>
      </div>
    </div>
  );
}

const problemCard: Fallback = (problem, reload) => <ProblemCard problem={problem} reload={reload} />;

/** The problem card as the content of a sheet or of the panel, in its body. */
export const problemInBody: Fallback = (problem, reload) => <div class="body">{problemCard(problem, reload)}</div>;

/**
 * Keeps a fault where it happened: a view that throws while drawing (or in an effect) is replaced
 * by a small card, and everything around it keeps working.
 */
export class ViewBoundary extends Component<Props, State> {
  override state: State = { problem: null, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { problem: errorText(error) || "unknown error" };
  }

  reload = (): void => this.setState((s) => ({ problem: null, generation: s.generation + 1 }));

  override render() {
    const { problem, generation } = this.state;
    if (problem !== null) {
      const fallback = this.props.fallback ?? problemCard;
      return fallback(problem, this.reload);
    }
    return <Fragment key={generation}>{this.props.children}</Fragment>;
  }
}
