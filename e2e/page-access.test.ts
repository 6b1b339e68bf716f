import axe from "axe-core";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";
import { framesDrawn } from "@zul/test-support/wait";

const ACCENTS = ["navy", "blue", "violet", "pink", "rose", "amber", "green", "teal"] as const;

let stack: Stack;
let panel: Panel;
let page: Page;

beforeAll(async () => {
  stack = await startStack();
  await stack.simulator.call("POST", "/_test/reset");
  panel = await Panel.open(stack);
  page = panel.page;
  await panel.openByHandle();
  await panel.waitOnline();
  // Run through the test channel, which the page's content policy does not govern.
  await page.evaluate(axe.source);
});
afterAll(async () => {
  await panel?.close();
  await stack?.stop();
});

const nav = () => page.locator("nav.places");
const closeSheet = (name: string) => page.getByRole("button", { name, exact: true }).click();
const fromMore = async (entry: string): Promise<void> => {
  await panel.goTo("More");
  await page
    .locator("[data-places-list]")
    .getByRole("button", { name: new RegExp(`^${entry}`) })
    .click();
};

/** Every view the panel has, each reached as a user would, with what closes it again. */
const VIEWS: { name: string; show: () => Promise<void>; hide?: () => Promise<void> }[] = [
  { name: "Home", show: () => panel.goTo("Home") },
  { name: "Work", show: () => panel.goTo("Work") },
  { name: "Chat", show: () => panel.goTo("Chat") },
  { name: "More", show: () => panel.goTo("More") },
  ...["Chat", "Voice", "Code", "Web", "Work", "Mind"].map((mode) => ({
    name: `workspace ${mode}`,
    show: async () => {
      // Within the workspace the modebar leads on; the places bar is only needed to get there.
      if ((await page.locator('.body[data-place="workspace"]').count()) === 0) await panel.goTo("workspace");
      await panel.mode(mode);
    },
  })),
  ...["Files", "Approvals", "Reports", "Activity", "Notifications"].map((entry) => ({
    name: `overlay ${entry}`,
    show: () => fromMore(entry),
  })),
  {
    name: "overlay Devices",
    show: async () => {
      await panel.goTo("More");
      await page.getByRole("button", { name: "Manage ›" }).click();
    },
    hide: () => page.keyboard.press("Escape"),
  },
  {
    name: "settings sheet",
    show: () => page.locator("header.head").getByRole("button", { name: "Settings" }).click(),
    hide: () => closeSheet("Close settings"),
  },
  {
    name: "devices sheet",
    show: () => page.locator("header.head").getByRole("button", { name: "Devices" }).click(),
    hide: () => page.keyboard.press("Escape"),
  },
  {
    name: "phone sheet",
    show: () => page.getByRole("button", { name: "Get ZUL on your phone" }).first().click(),
    hide: () => page.locator(".sheet").getByRole("button", { name: /close/i }).first().click(),
  },
  {
    name: "talk overlay",
    show: async () => {
      await panel.goTo("Home");
      await page.getByRole("button", { name: "Talk to ZUL" }).click();
    },
    hide: () => page.keyboard.press("Escape"),
  },
];

/** One line per failing element: rule, element and what axe says about it. */
async function violations(): Promise<string[]> {
  // Let transitions and first answers settle: axe judges what is painted.
  await framesDrawn(page, 2);
  return page.evaluate(async () => {
    const result = await (window as unknown as { axe: typeof axe }).axe.run(document);
    return result.violations.flatMap((v) =>
      v.nodes.map((n) => `${v.id}: ${n.target.join(" ")} — ${(n.failureSummary ?? "").replace(/\s+/g, " ")}`),
    );
  });
}

describe("every view passes an accessibility check with every accent", () => {
  test.each(ACCENTS)(
    "%s",
    async (accent) => {
      await page.evaluate((id) => document.documentElement.setAttribute("data-accent", id), accent);
      const found: Record<string, string[]> = {};
      for (const view of VIEWS) {
        await view.show();
        await page.locator(".content > .body, .sheet, .voice-panel").first().waitFor();
        const problems = await violations();
        if (problems.length > 0) found[view.name] = problems;
        await view.hide?.();
        await nav().waitFor();
      }
      expect(found).toEqual({});
    },
    180_000,
  );
});

/** Whether the control that has focus is the one a click at its centre would reach (not covered). */
const focusedIsUncovered = () =>
  page.evaluate(() => {
    const focused = document.activeElement as HTMLElement | null;
    if (!focused || !focused.closest(".content")) return { inside: false, uncovered: true, name: "" };
    const box = focused.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const name = focused.getAttribute("aria-label") ?? focused.textContent?.trim().slice(0, 40) ?? "";
    return { inside: true, uncovered: hit !== null && focused.contains(hit), name };
  });

describe("room for the talk button and the centre disc", () => {
  test.each(["Home", "Work", "More"] as const)(
    "every control of %s that Tab reaches can be seen and clicked",
    async (name) => {
      await panel.goTo(name);
      await page.locator(".content > .body").focus();
      const covered: string[] = [];
      let reached = 0;
      for (let press = 0; press < 60; press++) {
        await page.keyboard.press("Tab");
        const focused = await focusedIsUncovered();
        if (!focused.inside) continue;
        reached++;
        if (!focused.uncovered) covered.push(focused.name);
      }
      expect(reached).toBeGreaterThan(5);
      expect(covered).toEqual([]);
    },
  );

  test("every place opens at its top", async () => {
    const body = page.locator(".content > .body");
    await panel.goTo("Work");
    await body.evaluate((element) => element.scrollTo(0, element.scrollHeight));
    expect(await body.evaluate((element) => element.scrollTop)).toBeGreaterThan(0);
    await panel.goTo("Home");
    expect(await body.evaluate((element) => element.scrollTop)).toBe(0);
    await panel.goTo("Work");
    expect(await body.evaluate((element) => element.scrollTop)).toBe(0);
  });
});

describe("by keyboard alone", () => {
  test("the hotkey opens the panel with the keyboard inside; one Tab reaches the first control", async () => {
    await panel.collapse();
    await panel.toggle();
    await page.locator(".panel").waitFor();
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Devices");
  });

  test("settings keeps Tab inside while open and Escape gives focus back to its button", async () => {
    const settings = page.locator("header.head").getByRole("button", { name: "Settings" });
    await settings.focus();
    await page.keyboard.press("Enter");
    const sheet = page.getByRole("dialog", { name: "Settings" });
    await sheet.waitFor();
    const outside: string[] = [];
    for (let press = 0; press < 40; press++) {
      await page.keyboard.press(press % 7 === 6 ? "Shift+Tab" : "Tab");
      const inside = await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));
      if (!inside) outside.push(await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80) ?? ""));
    }
    expect(outside).toEqual([]);
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Settings");
    expect(await panel.isOpen()).toBe(true);
  });
});
