import { afterAll, beforeAll, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";
import { waitFor } from "@zul/test-support/wait";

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

test("a live session's dot fades to 55 % and back over 1.2 s in steps of 200 ms, without a CSS animation, and rests while collapsed", async () => {
  await stack.simulator.call("POST", "/_test/reset");
  const request = await stack.simulator.call<{ id: string }>("POST", "/_test/remote-request", {
    viewer_name: "Alex's iPhone",
    requested_mode: "view",
  });
  await stack.simulator.call("POST", `/api/remote/${request.id}/decide`, { allow: true, mode: "view" });
  const panel = await Panel.openOnline(stack, { clock: true });
  const dot = panel.page.locator(".appr-remote-live .appr-pulse-dot");
  await dot.waitFor();
  // How much of its red the dot shows, as drawn: its colour's alpha.
  const shown = () =>
    dot.evaluate((element) => {
      const colour = getComputedStyle(element).backgroundColor;
      const alpha = /\/\s*([\d.]+)\s*\)$/.exec(colour)?.[1] ?? /rgba\([^)]*,\s*([\d.]+)\)$/.exec(colour)?.[1] ?? "1";
      return { alpha: Number(alpha).toFixed(2), animations: element.getAnimations().length };
    });
  await panel.page.clock.pauseAt(Date.now() + 60_000);
  const seen: string[] = [];
  for (let step = 0; step < 6; step++) {
    const look = await shown();
    expect(look.animations).toBe(0);
    seen.push(look.alpha);
    await panel.page.clock.runFor(200);
  }
  // Wherever the cycle was when the clock stopped, six steps show all of it once, in order.
  const cycle = ["1.00", "0.85", "0.70", "0.55", "0.70", "0.85"];
  const from = cycle.findIndex((_, at) => [...cycle, ...cycle].slice(at, at + 6).join() === seen.join());
  expect({ seen, from: from >= 0 }).toEqual({ seen, from: true });
  await panel.page.clock.resume(); // the page draws on animation frames, which the clock holds too
  await panel.collapse();
  await expect.poll(async () => (await shown()).alpha).toBe("1.00");
  await panel.page.clock.pauseAt(Date.now() + 120_000);
  const collapsed: string[] = [];
  for (let step = 0; step < 3; step++) {
    collapsed.push((await shown()).alpha);
    await panel.page.clock.runFor(200);
  }
  expect(collapsed).toEqual(["1.00", "1.00", "1.00"]);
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
      return [paint(".fab"), paint(".markbtn"), paint("nav.places .tab.tab-on")];
    });
  const teal = "rgb(13, 148, 136)";
  expect(await colours()).not.toContain(teal);
  await panel.page.evaluate(() => document.documentElement.setAttribute("data-accent", "teal"));
  expect(await colours()).toEqual([teal, teal, teal]);
  await panel.close();
});

test.each([460, 780])(
  "at %i px the edge strip is 5 × 70 px, 1 px outside the panel's left edge, drawn whole",
  async (width) => {
    const panel = await Panel.open(stack, { width });
    await panel.openByHandle();
    const look = await panel.page.evaluate(() => {
      const edge = document.querySelector(".edge") as HTMLElement;
      const box = edge.getBoundingClientRect();
      const frame = (document.querySelector(".panel") as HTMLElement).getBoundingClientRect();
      const middle = box.top + box.height / 2;
      // Both the outer column and the inner one are the strip itself, not cut away by the panel.
      const drawn = [box.left + 0.5, box.right - 0.5].map((x) => document.elementFromPoint(x, middle) === edge);
      return {
        size: [box.width, box.height],
        outside: frame.left - box.left,
        centred: Math.round(middle - (frame.top + frame.height / 2)),
        drawn,
      };
    });
    expect(look).toEqual({ size: [5, 70], outside: 1, centred: 0, drawn: [true, true] });
    await panel.close();
  },
);

test("in a wide window the quick actions take six columns, and they and the row lists stay within 880 px", async () => {
  await stack.simulator.call("POST", "/_test/reset");
  const panel = await Panel.open(stack, { width: 1300 });
  await panel.openByHandle();
  await panel.page.locator("[data-recent]").first().waitFor();
  const look = await panel.page.evaluate(() => {
    const grid = document.querySelector(".home-grid3") as HTMLElement;
    const rows = document.querySelector(".rowlist") as HTMLElement;
    return {
      columns: getComputedStyle(grid).gridTemplateColumns.split(" ").length,
      gridWidth: grid.getBoundingClientRect().width,
      rowsWidth: rows.getBoundingClientRect().width,
    };
  });
  expect(look).toEqual({ columns: 6, gridWidth: 880, rowsWidth: 880 });
  await panel.close();
});

test("stacked long strips: each is capped, the view keeps its height, and Approve is reachable by the wheel", async () => {
  await stack.simulator.call("POST", "/_test/reset");
  const world = await stack.simulator.call<{ engine: object; approvals: Record<string, unknown>[] }>(
    "GET",
    "/_test/world",
  );
  const long = (word: string, length: number): string => `${word} `.repeat(Math.ceil(length / (word.length + 1)));
  await stack.simulator.call("PUT", "/_test/world/engine", {
    ...world.engine,
    model: long("<div class=error>model</div>", 3000),
    model_reachable: false,
    paused: true,
    reason: long("quiet hours", 2000),
  });
  const target = "C:\\Users\\me\\" + "x".repeat(1959 - 12);
  await stack.simulator.call("PUT", "/_test/world/approvals", [{ ...world.approvals[0], id: "ap-long", target }]);
  await stack.simulator.call("POST", "/_test/remote-request", { viewer_name: "Pixel 8", requested_mode: "control" });
  const panel = await Panel.open(stack);
  const page = panel.page;
  await page.locator(".panel").waitFor();
  await page.locator(".approval[data-approval='ap-long']").waitFor();
  await page.locator(".strip.warn").waitFor();
  // The remote request comes with the next poll and stacks beside the approval: the layout is
  // whole only once it shows.
  await page.locator("[data-remote]").waitFor();

  const heights = await page.evaluate(() => ({
    strips: [...document.querySelectorAll(".strip")].map((strip) => strip.getBoundingClientRect().height),
    body: (document.querySelector(".content > .body") as HTMLElement).getBoundingClientRect().height,
  }));
  expect(heights.strips).toHaveLength(2);
  for (const height of heights.strips) expect(height).toBeLessThanOrEqual(96);
  expect(heights.body).toBeGreaterThanOrEqual(240);
  // The paused strip's Resume keeps its one line at the top, not squeezed beside the long reason.
  const resume = await page
    .locator(".strip.warn")
    .getByRole("button", { name: "Resume" })
    .evaluate((link) => {
      const box = link.getBoundingClientRect();
      const strip = (link.parentElement as HTMLElement).getBoundingClientRect();
      return { oneLine: box.height < 24 && box.width > box.height, atTop: box.top - strip.top < 16 };
    });
  expect(resume).toEqual({ oneLine: true, atTop: true });

  // Wheel over the strips until Approve shows whole inside the panel, then press it where it is drawn.
  const approve = page.locator(".approval[data-approval='ap-long']").getByRole("button", { name: "Approve" });
  const onScreen = async (): Promise<{ x: number; y: number } | undefined> =>
    approve.evaluate((button) => {
      const box = button.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      return document.elementFromPoint(x, y) === button ? { x, y } : undefined;
    });
  const strips = await page.locator(".strips").boundingBox();
  await page.mouse.move((strips?.x ?? 0) + 40, (strips?.y ?? 0) + 40);
  let point = await onScreen();
  for (let turn = 0; point === undefined && turn < 20; turn++) {
    await page.mouse.wheel(0, 120);
    point = await onScreen();
  }
  expect(point).toBeDefined();
  // The wheel's scroll may still be gliding, and a card takes a press once it has stood still in
  // sight for a moment: press where Approve stays between two frames.
  await page.locator(".approval[data-approval='ap-long']:not(.appr-unseen)").waitFor();
  point = await waitFor("Approve to stand still", async () => {
    const before = await onScreen();
    await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
    const after = await onScreen();
    return before && after && before.x === after.x && before.y === after.y ? after : undefined;
  });
  await page.mouse.click(point.x, point.y);
  await waitFor("the decision", async () =>
    (await panel.requests()).find((r) => r.method === "POST" && r.path === "/api/approvals/ap-long"),
  );
  await panel.close();
});

// The preview's size modifier once shared its name with Work's and More's tiles, whose white
// background outweighed the kind's colour: a chat without a chosen colour showed white on white.
test("the chat settings' card preview wears the card's colour, the kind's while none is chosen", async () => {
  await stack.simulator.call("POST", "/_test/reset");
  const panel = await Panel.openOnline(stack);
  const page = panel.page;
  await panel.goTo("Chat");
  const card = page.locator("[data-card=agent]");
  const look = (element: Element) => getComputedStyle(element).backgroundImage;
  const colour = await card.evaluate(look);
  expect(colour).toMatch(/^linear-gradient/);
  await card.click();
  await page.getByRole("button", { name: "Chat settings" }).click();
  const preview = page.getByRole("dialog", { name: "Chat settings" }).locator(".dir-card-mini");
  await expect.poll(() => preview.evaluate(look)).toBe(colour);
  await panel.close();
});

test("720 px tall with an approval and a watch request: the chat's top row and composer stay clear of the places bar", async () => {
  await stack.simulator.call("POST", "/_test/reset");
  const panel = await Panel.openOnline(stack, { width: 460, height: 720 });
  const page = panel.page;
  await stack.simulator.call("POST", "/_test/remote-request", { viewer_name: "Pixel 8", requested_mode: "view" });
  await page.locator("[data-remote]").waitFor();
  await page.locator("[data-approval]").waitFor();
  await panel.goTo("Chat");
  await page.locator(".dir-recent-row").first().click();
  const composer = page.getByRole("textbox", { name: "Message" });
  await composer.waitFor();
  const bar = await page.locator("nav.places").boundingBox();
  const disc = await page.locator(".markbtn").boundingBox();
  const field = await page.locator(".chat-composer").boundingBox();
  const top = await page.locator(".cstrip").boundingBox();
  const strips = await page.locator(".strips").boundingBox();
  if (!bar || !disc || !field || !top || !strips) throw new Error("the chat is not drawn");
  // The whole composer sits above the raised disc; the top row sits wholly below the strips.
  expect(field.y + field.height).toBeLessThanOrEqual(disc.y);
  expect(top.y).toBeGreaterThanOrEqual(strips.y + strips.height);
  expect(top.height).toBeGreaterThanOrEqual(28);
  // Nothing scrolled under the bar shows in the gap below it.
  const gap = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest(".body") === null, [
    bar.x + bar.width / 4,
    bar.y + bar.height + 5,
  ] as const);
  expect(gap).toBe(true);
  await panel.close();
});
