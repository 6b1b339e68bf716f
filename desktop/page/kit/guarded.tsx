import { Component, type ComponentType } from "preact";
import { Sheet } from "./Sheet";
import { problemInBody, ViewBoundary, type Fallback } from "./ViewBoundary";

type Closable = { onClose?: unknown; onBack?: unknown };

/** The view's close or back action, if the frame handed it one. */
function closeActionOf(props: Closable): (() => void) | undefined {
  const action = typeof props.onClose === "function" ? props.onClose : props.onBack;
  return typeof action === "function" ? (action as () => void) : undefined;
}

function sameProps(a: object, b: object): boolean {
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  return keys.length === Object.keys(right).length && keys.every((key) => Object.is(left[key], right[key]));
}

/**
 * The view inside its own boundary. A view the frame can close shows its problem card on a sheet
 * with that close action, so a broken overlay or sheet never traps the user; the others show the
 * card where the view was. `fallback` replaces the card where a card would not fit (the header).
 */
export function guarded<P extends object>(
  View: ComponentType<P>,
  title: string,
  fallback?: Fallback,
): ComponentType<P> {
  // Redrawn only when the frame hands it something new: what a view shows of shared state it reads
  // itself, so a redraw of the frame (a poll's answer, a stream record) need not run through it.
  class Guarded extends Component<P> {
    static displayName = `Guarded(${title})`;
    override shouldComponentUpdate(next: P): boolean {
      return !sameProps(this.props, next);
    }
    override render(props: P) {
      const close = closeActionOf(props as Closable);
      const drawn: Fallback | undefined =
        fallback ??
        (close &&
          ((problem, reload) => (
            <Sheet title={title} onClose={close}>
              {problemInBody(problem, reload)}
            </Sheet>
          )));
      return (
        <ViewBoundary fallback={drawn}>
          <View {...props} />
        </ViewBoundary>
      );
    }
  }
  return Guarded as unknown as ComponentType<P>;
}
