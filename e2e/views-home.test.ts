import { describe, expect, test } from "vitest";
import { usePanelPerTest } from "@zul/test-support/views";

const open = usePanelPerTest();

describe("Home", () => {
  test("greets the user by name and sums up machines, tasks, devices and skills", async () => {
    const page = open.panel.page;
    const hero = page.locator(".home-hero");
    await hero.getByRole("heading", { name: /^Good (morning|afternoon|evening), Alex$/ }).waitFor();
    await hero.getByText("Let’s make today productive.").waitFor();
    await hero.getByText("PC Online").waitFor();
    await hero.getByText("Phone Online").waitFor();
    await hero.getByText("Chrome Active").waitFor();
    const stats = await page.locator(".home-stat").allInnerTexts();
    expect(stats.map((s) => s.replace(/\s+/g, " ").trim())).toEqual([
      "5 Tasks (1 active)",
      "4 Devices (3 online)",
      "3 Skills (9 tools)",
    ]);
    const run = page.locator(".home-run-card");
    await run.getByText("Refactor the invoice exporter").waitFor();
    await run.getByText("Editing src/export/invoice.ts · 17 tool calls").waitFor();
    await run.getByText("Processing").waitFor();
    expect(await run.locator(".tile img").getAttribute("src")).toBe("logos/claude.svg");
  });

  test("quick actions open the workspace modes and places they name", async () => {
    const page = open.panel.page;
    await page.getByRole("button", { name: "Open code" }).click();
    await page.locator('[data-mode="Code"]').waitFor();
    await open.panel.goTo("Home");
    await page.getByRole("button", { name: "Automate" }).click();
    await page.locator('[data-place="work"]').waitFor();
    await page.getByText("ZUL is ready").waitFor();
  });

  test("with the control plane gone the hero says so", async () => {
    await open.stack.simulator.call("POST", "/_test/outage", { duration_ms: 6000 });
    await open.panel.waitOnline(false);
    const page = open.panel.page;
    await page.locator(".home-hero").getByText("Not connected to the control plane.").waitFor();
    // Back before the next file's reset.
    await open.panel.waitOnline();
  });
});
