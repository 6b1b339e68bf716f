import { describe, expect, test } from "vitest";
import { tabTo } from "@zul/test-support/keyboard";
import { seenRequests, usePanelPerTest } from "@zul/test-support/views";

const open = usePanelPerTest({ width: 780 });
const seen = (method: string, path: string, count = 1) => seenRequests(open.panel, method, path, count);

interface Workspace {
  id: string;
  name: string;
  local_path: string;
  git: { available: boolean; branch: string; counts: { changed: number; staged: number; untracked: number } };
  diff: string;
  checkpoints: { id: string; at: number; note: string }[];
}

async function openCode(): Promise<void> {
  const before = (await open.panel.modes()).length;
  await open.panel.goTo("workspace");
  await open.panel.mode("Code");
  // The frame asks the shell for the wide window.
  expect(await open.panel.modeAfter(before + 1)).toBe("wide/false");
}

describe("Code mode", () => {
  test("workspaces, a diff, an approved IMPLEMENT run, a stopped one, and a restored undo point", async () => {
    // Start with no approvals waiting, so the strip shows the ones this journey raises.
    await open.stack.simulator.call("PUT", "/_test/world/approvals", []);
    await openCode();
    const page = open.panel.page;
    const billing = page.locator('[data-workspace="ws-billing"]');
    await billing.getByText("refactor/exporter").waitFor();
    await billing.getByText("2 changed · 0 staged · 1 untracked").waitFor();
    expect(await billing.getAttribute("aria-pressed")).toBe("true");
    // A folder that is no repository shows no counts.
    await page.locator('[data-workspace="ws-notes"]').getByText("notes", { exact: true }).waitFor();
    expect(await page.locator('[data-workspace="ws-notes"]').innerText()).not.toContain("changed");

    await page.getByRole("button", { name: "Show diff" }).click();
    const diff = page.getByRole("region", { name: "Unstaged diff" });
    await diff.getByText("+  const lines = rows.map(formatRow);").waitFor();
    await page.getByText("Done.", { exact: true }).waitFor();
    // Code is drawn as written: the diff and every monospace line keep "=>" as two characters.
    const ligatures = await page.evaluate(() =>
      [...document.querySelectorAll('[aria-label="Unstaged diff"] *, .mono')].map(
        (element) => getComputedStyle(element).fontVariantLigatures,
      ),
    );
    expect(ligatures.length).toBeGreaterThan(1);
    expect(new Set(ligatures)).toEqual(new Set(["none"]));

    // IMPLEMENT waits for the user's approval in the strip, then runs with its progress.
    await page.getByPlaceholder("Ask Claude about billing…").fill("Use formatRow everywhere");
    await page.getByLabel("Task mode").selectOption("IMPLEMENT");
    await page.getByText("IMPLEMENT edits files and needs your approval first.").waitFor();
    await page.getByRole("button", { name: "Ask Claude" }).click();
    await page.getByText("Waiting for your approval (banner above).").waitFor();
    const [asked] = await seen("POST", "/api/claude/tasks");
    expect(asked?.body).toEqual({ workspace: "ws-billing", prompt: "Use formatRow everywhere", mode: "IMPLEMENT" });
    const strip = page.locator(".approval").first();
    await strip.getByText("edit files in billing").waitFor();
    const firstRun = page.locator("[data-run]").first();
    await firstRun.locator(".chip", { hasText: "starting" }).waitFor();
    await strip.getByRole("button", { name: "Approve" }).click();
    await firstRun.locator(".chip.s-violet", { hasText: "running" }).waitFor();
    await firstRun.getByText("src/index.ts").waitFor();
    await firstRun.locator(".chip.s-green", { hasText: "completed" }).waitFor();
    await firstRun.getByText("Finished: Use formatRow everywhere").waitFor();
    await firstRun.getByText(/^inspected \d+ · modified 1 · tools \d+$/).waitFor();

    // Another IMPLEMENT run, stopped while it waits: its approval goes with it and it never starts.
    await page.getByPlaceholder("Ask Claude about billing…").fill("Rename the exporter");
    await page.getByRole("button", { name: "Ask Claude" }).click();
    await strip.getByText("edit files in billing").waitFor();
    const waiting = page.locator("[data-run]").first();
    const runId = await waiting.getAttribute("data-run");
    await waiting.getByRole("button", { name: "Stop" }).click();
    await waiting.locator(".chip.s-red", { hasText: "stopped" }).waitFor();
    await seen("POST", `/api/claude/runs/${runId}/stop`);
    await page.locator(".approval").waitFor({ state: "detached" });

    // Undo points: restoring asks for approval; once approved the workspace is clean again.
    await page.getByRole("button", { name: "Undo points" }).click();
    await page.getByText("Snapshots taken before ZUL changed anything in billing").waitFor();
    const point = page.locator('[data-checkpoint="cp-9"]');
    await point.getByText("before editing src/export/invoice.ts").waitFor();
    await point.getByRole("button", { name: "Restore…" }).click();
    await page.getByText("Waiting for your approval (banner above).").waitFor();
    const [restore] = await seen("POST", "/api/checkpoints/restore");
    expect(restore?.body).toEqual({ project: "billing", checkpoint_id: "cp-9" });
    await strip.getByRole("button", { name: "Approve" }).click();
    await billing.getByText("0 changed · 0 staged · 0 untracked").waitFor();
  });

  test("hostile workspace data shows as text, ids stay one path segment, and a failing summary keeps its card", async () => {
    const hostile: Workspace = {
      id: "../engine/pause?x=1",
      name: '<img src=x onerror="document.title=1">',
      local_path: "C:\\<b>bold</b>",
      git: { available: true, branch: "<script>alert(1)</script>", counts: { changed: 1, staged: 0, untracked: 0 } },
      diff: Array.from({ length: 5000 }, (_, n) =>
        n === 0 ? "<script>document.title='owned'</script>" : `+line ${n}`,
      ).join("\n"),
      checkpoints: [],
    };
    const broken: Workspace = { ...hostile, id: "ws-broken", name: "broken", diff: "" };
    await open.stack.simulator.call("PUT", "/_test/world/workspaces", [hostile, broken]);
    await open.stack.simulator.call("POST", "/_test/faults", { path: "/api/workspaces/ws-broken/git", status: 500 });
    await openCode();
    const page = open.panel.page;
    const card = page.locator("[data-workspace]").first();
    await card.getByText("<script>alert(1)</script>").waitFor();
    await card.getByText('<img src=x onerror="document.title=1">').waitFor();
    await page.locator('[data-workspace="ws-broken"]').getByText("…").waitFor();
    await seen("GET", "/api/workspaces/..%2Fengine%2Fpause%3Fx%3D1/git");

    await page.getByRole("button", { name: "Show diff" }).click();
    const diff = page.getByRole("region", { name: "Unstaged diff" });
    await diff.getByText("<script>document.title='owned'</script>", { exact: false }).waitFor();
    await page.locator('.code-sliced[data-complete="true"]').waitFor();
    expect(await diff.textContent()).toContain("+line 4999");
    expect(await page.locator(".body img[src='x'], .body script").count()).toBe(0);
    expect(await page.title()).not.toBe("owned");
    expect(await page.title()).not.toBe("1");
  });

  test("by keyboard alone: pick a workspace, read its diff, and send a task", async () => {
    await openCode();
    const page = open.panel.page;
    await page.locator('[data-workspace="ws-billing"]').getByText("refactor/exporter").waitFor();
    await tabTo(page, /^alex-site/);
    await page.keyboard.press("Enter");
    await page.locator('[data-workspace="ws-site"][aria-pressed="true"]').waitFor();
    await tabTo(page, /^Show diff$/);
    await page.keyboard.press("Enter");
    await page.getByText("(no unstaged changes)").waitFor();
    await tabTo(page, /^Task for Claude$/);
    await page.keyboard.type("Check the tests");
    await tabTo(page, /^Ask Claude$/);
    await page.keyboard.press("Enter");
    const [asked] = await seen("POST", "/api/claude/tasks");
    expect(asked?.body).toEqual({ workspace: "ws-site", prompt: "Check the tests", mode: "INVESTIGATE" });
  });
});
