import type { ComponentType } from "preact";
import { Sheet } from "./Sheet";
import { ProblemCard, ViewBoundary, type Fallback } from "./ViewBoundary";

type Closable = { onClose?: unknown; onBack?: unknown };

/** The view's close or back action, if the frame handed it one. */
function closeActionOf(props: Closable): (() => void) | undefined {
  const action = typeof props.onClose === "function" ? props.onClose : props.onBack;
  return typeof action === "function" ? (action as () => void) : undefined;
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
  function Guarded(props: P) {
    const close = closeActionOf(props as Closable);
    const drawn: Fallback | undefined =
      fallback ??
      (close &&
        ((problem, reload) => (
          <Sheet title={title} onClose={close}>
            <div class="body">
              <ProblemCard problem={problem} reload={reload} />
            </div>
          </Sheet>
        )));
    return (
      <ViewBoundary fallback={drawn}>
        <View {...props} />
      </ViewBoundary>
    );
  }
  Guarded.displayName = `Guarded(${title})`;
  return Guarded;
}
