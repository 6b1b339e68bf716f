import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { bridgeCalls, installTestBridge, launchChromium } from "./support/browser.js";
import { servePage, type PageServer } from "./support/static-server.js";
import { startSimulator, type RunningSimulator } from "./support/simulator.js";

let server: PageServer;
let simulator: RunningSimulator;
let browser: Browser;

beforeAll(async () => {
  server = await servePage();
  simulator = await startSimulator({ testOrigin: server.origin });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await simulator?.stop();
  await server?.close();
});

test("the page gets the token through the bridge and reaches the simulator's health", async () => {
  const page = await browser.newPage();
  await installTestBridge(page, simulator.token);
  await page.goto(server.origin + "/");
  await page.getByRole("button", { name: "Open ZUL" }).click();
  await expect.poll(() => page.locator("[data-health]").getAttribute("data-health")).toBe("ok");

  const calls = await bridgeCalls(page);
  expect(calls.filter((call) => call.name === "local_token")).toHaveLength(1);
  const seen = await simulator.call<{ path: string; origin: string | null; authorised: boolean }[]>(
    "GET",
    "/_test/requests",
  );
  expect(seen).toContainEqual(
    expect.objectContaining({ method: "GET", path: "/api/system/health", origin: server.origin, authorised: true }),
  );
});
