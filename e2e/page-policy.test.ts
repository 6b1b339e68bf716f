import { afterAll, afterEach, beforeAll, expect, test } from "vitest";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";
import { waitFor } from "@zul/test-support/wait";

let stack: Stack;
let panel: Panel;

// Every refusal of the content policy, as "directive blocked-address", from before the page loads.
const COLLECT_VIOLATIONS = `
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    window.__violations.push(event.effectiveDirective + " " + event.blockedURI);
  }, true);
`;

const violations = (): Promise<string[]> =>
  panel.page.evaluate(() => (window as unknown as { __violations: string[] }).__violations);

beforeAll(async () => {
  stack = await startStack();
});
afterAll(async () => {
  await stack?.stop();
});
afterEach(async () => {
  await panel?.close();
});

test("walking through the built views, sheets and long approvals breaks no rule of the content policy", async () => {
  await stack.simulator.call("POST", "/_test/reset");
  await stack.simulator.call("POST", "/_test/remote-request", { viewer_name: "Pixel 8", requested_mode: "control" });
  const world = await stack.simulator.call<{ approvals: Record<string, unknown>[] }>("GET", "/_test/world");
  await stack.simulator.call("PUT", "/_test/world/approvals", [
    { ...world.approvals[0], id: "ap-long", target: "C:\\" + "deep\u202Efolder\\".repeat(150) + "run.exe" },
  ]);
  panel = await Panel.open(stack, { beforeLoad: COLLECT_VIOLATIONS });
  // The pending request opens the panel by itself.
  await panel.page.locator(".panel").waitFor();
  await panel.waitOnline();
  const page = panel.page;
  await page.locator(".approval").first().getByRole("button", { name: "Show all" }).click();

  await panel.goTo("Work");
  await page.getByRole("button", { name: "Add schedule" }).click();
  await page.getByPlaceholder("Morning summary").waitFor();
  // Styles the views set themselves (here the job rows' 2 px gap) still apply without inline styles.
  await panel.goTo("Home");
  const gap = await page
    .locator(".home-run-card .col")
    .first()
    .evaluate((element) => getComputedStyle(element).rowGap);
  expect(gap).toBe("2px");
  await panel.goTo("workspace");
  for (const mode of ["Chat", "Voice", "Code", "Web", "Work", "Mind"]) await panel.mode(mode);
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByText("Allow screenshots of ZUL").scrollIntoViewIfNeeded();
  await page.getByRole("button", { name: "Close settings" }).click();
  await panel.collapse();
  await panel.openByHandle();

  expect(await violations()).toEqual([]);
});

test("the policy refuses inline style attributes, plug-in objects, base addresses and form posts", async () => {
  await stack.simulator.call("POST", "/_test/reset");
  panel = await Panel.open(stack, { beforeLoad: COLLECT_VIOLATIONS });
  await panel.handle().waitFor();
  const styled = await panel.page.evaluate(() => {
    const box = document.createElement("div");
    box.setAttribute("style", "color: rgb(1, 2, 3)");
    document.body.append(box);
    const object = document.createElement("object");
    object.data = "favicon.png";
    object.type = "image/png";
    document.body.append(object);
    const base = document.createElement("base");
    base.href = "https://example.invalid/";
    document.head.append(base);
    const form = document.createElement("form");
    form.action = "/elsewhere";
    form.method = "post";
    document.body.append(form);
    form.requestSubmit();
    return getComputedStyle(box).color;
  });
  expect(styled).not.toBe("rgb(1, 2, 3)");
  const refused = await waitFor("four refusals", async () => {
    const seen = (await violations()).map((line) => line.split(" ")[0]);
    return seen.length >= 4 ? [...new Set(seen)].sort() : undefined;
  });
  expect(refused).toEqual(["base-uri", "form-action", "object-src", "style-src-attr"]);
  // The page itself stayed put.
  expect(new URL(panel.page.url()).pathname).toBe("/");
});
