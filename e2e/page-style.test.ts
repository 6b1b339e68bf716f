import { afterAll, beforeAll, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "./support/panel.js";

let stack: Stack;

beforeAll(async () => {
  stack = await startStack();
  await stack.simulator.call("POST", "/_test/reset");
});
afterAll(async () => {
  await stack?.stop();
});

test.each([
  [719, false],
  [720, true],
])("at %i px wide the wide layout applies: %s", async (width, wide) => {
  const panel = await Panel.open(stack, { width });
  await panel.openByHandle();
  const box = await panel.page.locator("nav.places").boundingBox();
  const placesWidth = Math.round(box?.width ?? 0);
  expect(placesWidth === 460).toBe(wide);
  if (wide) expect(Math.round((box?.x ?? 0) + placesWidth / 2)).toBe(width / 2);
  await panel.close();
});

test("with reduced motion a red handle keeps its pulse height but does not animate", async () => {
  const panel = await Panel.open(stack);
  await panel.page.emulateMedia({ reducedMotion: "reduce" });
  await stack.simulator.call("PUT", "/_test/world/approvals", [
    {
      id: "ap-motion",
      tool: "shell",
      action: "run a command",
      risk: "LOW",
      target: "ls",
      workspace: null,
      reason: "Lists files",
      detail: null,
      created_at: Math.floor(Date.now() / 1000),
      task_id: null,
      device: "this-pc",
    },
  ]);
  await expect.poll(() => panel.handle().getAttribute("class")).toBe("handle b-red pulse");
  const look = await panel.handle().evaluate((handle) => {
    const style = getComputedStyle(handle);
    return { height: style.height, animation: style.animationName };
  });
  expect(look).toEqual({ height: "96px", animation: "none" });
  await panel.close();
});

test("switching the accent recolours the accent pieces at once, without a reload", async () => {
  const panel = await Panel.open(stack);
  await panel.openByHandle();
  const colours = () =>
    panel.page.evaluate(() => {
      const paint = (selector: string) => {
        const element = document.querySelector(selector);
        return element ? getComputedStyle(element).backgroundColor : "missing";
      };
      return [paint(".fab"), paint(".markbtn"), paint("nav.places .tab.on")];
    });
  const teal = "rgb(13, 148, 136)";
  expect(await colours()).not.toContain(teal);
  await panel.page.evaluate(() => document.documentElement.setAttribute("data-accent", "teal"));
  expect(await colours()).toEqual([teal, teal, teal]);
  await panel.close();
});
