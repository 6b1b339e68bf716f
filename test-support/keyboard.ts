import type { Page } from "playwright-core";
import { framesDrawn } from "./wait.js";

/** The focused element's accessible name, as a screen reader would start to read it. */
export function focusedName(page: Page): Promise<string> {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    return (element?.getAttribute("aria-label") ?? element?.innerText ?? "").replace(/\s+/g, " ").trim();
  });
}

/**
 * Presses Tab (Shift+Tab with `back`) until an element whose name matches has the focus. Like a
 * person who looks before each press, it lets the page draw first, so it never lands on a control
 * that the last action has already taken but not yet shown as busy.
 */
export async function tabTo(page: Page, name: RegExp, back = false): Promise<void> {
  const passed: string[] = [];
  for (let press = 0; press < 60; press++) {
    await framesDrawn(page);
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
    const now = await focusedName(page);
    if (name.test(now)) return;
    passed.push(now);
  }
  throw new Error(`no focusable element named ${String(name)}; passed ${passed.join(" | ")}`);
}
