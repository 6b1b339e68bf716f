/** The shell's bridge object, injected before the page loads. */
export interface ShellBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  startResizeDrag(direction: ResizeDirection): void;
}

export type ResizeDirection =
  "North" | "South" | "East" | "West" | "NorthEast" | "NorthWest" | "SouthEast" | "SouthWest";

declare global {
  interface Window {
    __ZUL_SHELL__?: ShellBridge;
  }
}

export const NO_SHELL_TEXT = "the ZUL desktop shell is not available in this window";

function bridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__ZUL_SHELL__;
}

/** Calls a shell command; rejects with one plain text on failure. */
export async function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const shell = bridge();
  if (!shell) throw new Error(NO_SHELL_TEXT);
  return (await shell.invoke(name, args ?? {})) as T;
}

/** Subscribes to a shell event; the returned action unsubscribes. Outside the shell nothing ever arrives. */
export function listen(event: string, handler: (payload: unknown) => void): () => void {
  const shell = bridge();
  if (!shell) return () => undefined;
  return shell.listen(event, handler);
}

export function startResizeDrag(direction: ResizeDirection): void {
  bridge()?.startResizeDrag(direction);
}
