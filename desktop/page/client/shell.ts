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

/** Why arguments that JSON cannot carry (a cycle, a BigInt) were not sent. */
export const unsendableText = (name: string, why: string): string =>
  `the arguments of ${name} cannot be sent to the shell: ${why}`;

/** Calls a shell command; rejects with one plain text on failure. */
export async function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const shell = bridge();
  if (!shell) throw new Error(NO_SHELL_TEXT);
  const sent = args ?? {};
  try {
    JSON.stringify(sent);
  } catch (error) {
    // One plain text, as the shell's own refusals are.
    return Promise.reject(unsendableText(name, error instanceof Error ? error.message : String(error)));
  }
  return (await shell.invoke(name, sent)) as T;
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
