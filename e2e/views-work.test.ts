import { beforeEach, describe, expect, test } from "vitest";
import { seenRequests, usePanelPerTest } from "@zul/test-support/views";

const open = usePanelPerTest();
const seen = (method: string, path: string, count = 1) => seenRequests(open.panel, method, path, count);
beforeEach(() => open.panel.goTo("Work"));

interface Job {
  id: string;
  name: string;
  schedule: string;
  state: string;
  next_run: number;
}

describe("schedules", () => {
  test("a weekly job on Friday at 07:30 is listed with its next run, paused, resumed and removed", async () => {
    const page = open.panel.page;
    await page.getByRole("button", { name: "Add schedule" }).click();
    await page.getByPlaceholder("Morning summary").fill("Friday wrap-up");
    await page.getByRole("button", { name: "Weekly", exact: true }).click();
    await page.getByLabel("Day", { exact: true }).selectOption("friday");
    await page.getByLabel("At", { exact: true }).fill("07:30");
    await page.getByText("Every friday at 07:30.").waitFor();
    await page.getByPlaceholder("Written as if you had just asked for it").fill("Write the weekly wrap-up for Marta");
    await page.getByRole("button", { name: "Schedule it" }).click();

    const row = page.locator('[data-job="Friday wrap-up"]');
    await row.getByText(/^every friday at 07:30 · next /).waitFor();
    const [added] = await seen("POST", "/api/cron");
    expect(added?.body).toEqual({
      name: "Friday wrap-up",
      schedule: "every friday at 07:30",
      prompt: "Write the weekly wrap-up for Marta",
    });
    const world = await open.stack.simulator.call<{ schedules: Job[] }>("GET", "/_test/world");
    const job = world.schedules.find((j) => j.name === "Friday wrap-up") as Job;
    const next = new Date(job.next_run * 1000);
    expect([next.getDay(), next.getHours(), next.getMinutes()]).toEqual([5, 7, 30]);

    await row.getByRole("button", { name: "pause" }).click();
    await row.getByText("every friday at 07:30 · paused").waitFor();
    expect(await row.locator(".dot").getAttribute("class")).toBe("dot b-idle");
    await row.getByRole("button", { name: "resume" }).click();
    await row.getByText(/ · next /).waitFor();
    await row.getByRole("button", { name: "remove" }).click();
    await row.waitFor({ state: "detached" });
    await seen("DELETE", `/api/cron/${job.id}`);
  });
});

describe("skills", () => {
  test("running a skill starts it and says so", async () => {
    const page = open.panel.page;
    await page.getByTitle("Run pr-review").click();
    await page.getByText("Started pr-review. Watch it in Home, or in the chat it opened.").waitFor();
    const [command] = await seen("POST", "/api/command");
    expect(command?.body).toEqual({ content: "Use the pr-review skill.", input_mode: "text" });
    await open.panel.goTo("Home");
    // The agent took it up as a task of its own, which Home lists among the recent ones.
    await page.locator("[data-recent]", { hasText: /^Use the pr-review skill/ }).waitFor();
  });

  test("a new skill written in the editor joins the list", async () => {
    const page = open.panel.page;
    await page.getByRole("button", { name: "New skill" }).click();
    const sheet = page.locator('.sheet[aria-label="New skill"]');
    await sheet.getByPlaceholder("lowercase-with-hyphens").fill("weekly-wrap-up");
    await sheet.getByLabel("One line, what it is for").fill("  Write Friday's wrap-up for Marta ");
    await sheet.getByLabel("The procedure").fill("1. Read the week's tasks.\n2. Write five lines.");
    await sheet.getByRole("button", { name: "Save" }).click();
    await sheet.waitFor({ state: "detached" });
    await page.getByTitle("Run weekly-wrap-up").waitFor();
    const [saved] = await seen("PUT", "/api/skills/weekly-wrap-up");
    expect(saved?.body).toEqual({
      description: "Write Friday's wrap-up for Marta",
      body: "1. Read the week's tasks.\n2. Write five lines.",
    });
  });
});
