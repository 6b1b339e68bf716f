import { chromium, type Browser, type Page } from "playwright-core";

/**
 * Debian's Chromium, started the way this machine allows: no sandbox as root, no background traffic.
 * `extraArgs` add to the flags (a fake microphone, for instance).
 */
export async function launchChromium(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...extraArgs,
    ],
  });
}

export interface TestBridgeCall {
  name: string;
  args: Record<string, unknown>;
}

/**
 * Installs a stand-in for the shell's bridge before the page loads: `local_token` answers the
 * simulator's token, every call is recorded in `window.__bridgeCalls`, `window.__bridgeAnswers`
 * sets other answers, and `window.__fireShellEvent(name, payload)` plays a shell event.
 */
export async function installTestBridge(page: Page, token: string): Promise<void> {
  await page.addInitScript((apiToken: string) => {
    const listeners = new Map<string, Set<(payload: unknown) => void>>();
    const w = window as unknown as Record<string, unknown>;
    const calls: { name: string; args: Record<string, unknown> }[] = [];
    const answers: Record<string, { value?: unknown; error?: string }> = {};
    w["__bridgeCalls"] = calls;
    w["__bridgeAnswers"] = answers;
    w["__fireShellEvent"] = (name: string, payload: unknown) => {
      for (const handler of listeners.get(name) ?? []) handler(payload);
    };
    w["__ZUL_SHELL__"] = {
      invoke(name: string, args?: Record<string, unknown>) {
        calls.push({ name, args: args ?? {} });
        const answer = answers[name];
        if (answer?.error !== undefined) return Promise.reject(answer.error);
        if (answer) return Promise.resolve(answer.value ?? null);
        if (name === "local_token") return Promise.resolve(apiToken);
        return Promise.resolve(null);
      },
      listen(event: string, handler: (payload: unknown) => void) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)?.add(handler);
        return () => listeners.get(event)?.delete(handler);
      },
      startResizeDrag(direction: string) {
        calls.push({ name: "startResizeDrag", args: { direction } });
      },
    };
  }, token);
}

export function bridgeCalls(page: Page): Promise<TestBridgeCall[]> {
  return page.evaluate(() => (window as unknown as { __bridgeCalls: TestBridgeCall[] }).__bridgeCalls);
}
