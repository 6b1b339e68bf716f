import { describe, expect, test } from "vitest";
import { seenRequests, usePanelPerTest } from "@zul/test-support/views";
import { waitFor } from "@zul/test-support/wait";

const open = usePanelPerTest({ answers: { set_capture_exclusion: { value: "Supported" } } });
const seen = (method: string, path: string, count = 1) => seenRequests(open.panel, method, path, count);

async function openSettings() {
  await open.panel.page.getByRole("button", { name: "Settings" }).click();
  return open.panel.page.locator('.sheet[aria-label="Settings"]');
}

describe("API tools", () => {
  test("approving a tool and saving its key, which is sent once and kept nowhere", async () => {
    const sheet = await openSettings();
    const tool = sheet.locator('[data-tool="invoice_api"]');
    await tool.getByText("Waiting for you").waitFor();
    await tool.getByRole("button", { name: "Approve" }).click();
    await tool.locator(".set-api-chip", { hasText: "On" }).waitFor();
    await tool.getByRole("button", { name: "Turn off" }).waitFor();

    const key = tool.getByLabel("Key for BILLING_API_KEY");
    await key.fill("bk_live_0123456789");
    await tool.getByRole("button", { name: "Save" }).click();
    await tool.getByText("· key saved").waitFor();
    expect(await key.inputValue()).toBe("");
    expect(await key.getAttribute("placeholder")).toBe("Saved — type a new one to replace it");
    const [put] = await seen("PUT", "/api/apitools/credentials/BILLING_API_KEY");
    expect(put?.body).toEqual({ value: "bk_live_0123456789" });
    expect(await open.panel.page.content()).not.toContain("bk_live_0123456789");
    expect(await open.panel.page.evaluate(() => JSON.stringify({ ...localStorage }))).not.toContain("bk_live");
  });
});

describe("AI model", () => {
  test("test, save and remove a cloud model key", async () => {
    const sheet = await openSettings();
    await sheet.getByText("In use: Local · qwen2.5:14b").waitFor();
    await sheet.getByRole("radio", { name: /OpenAI/ }).click();
    const test = sheet.getByRole("button", { name: "Test", exact: true });
    expect(await test.isDisabled()).toBe(true);
    const key = sheet.getByLabel("API key");
    await key.fill("sk-test-0123456789abcdef");
    await test.click();
    await sheet.getByText("Works — answered in 0.4 s.").waitFor();
    await sheet.getByRole("button", { name: "Use this model" }).click();
    await sheet.getByText("ZUL now uses OpenAI · gpt-4o-mini.").waitFor();
    await sheet.getByText("In use: OpenAI · gpt-4o-mini").waitFor();
    expect(await key.inputValue()).toBe("");
    const sent = (await open.panel.requests()).filter((r) => r.path.startsWith("/api/ai/model") && r.method !== "GET");
    expect(sent.map((r) => r.body)).toEqual([
      { provider: "openai", model: "gpt-4o-mini", key: "sk-test-0123456789abcdef" },
      { provider: "openai", model: "gpt-4o-mini", key: "sk-test-0123456789abcdef" },
    ]);

    await sheet.getByRole("button", { name: "Remove key" }).click();
    await sheet.getByText("OpenAI key removed.").waitFor();
    await sheet.getByText("In use: Local · qwen2.5:14b").waitFor();
    await seen("DELETE", "/api/ai/model/key/openai");
  });
});

describe("the panel's own settings", () => {
  test("teal recolours every accent piece at once and is saved through the shell", async () => {
    const sheet = await openSettings();
    const page = open.panel.page;
    const colours = (): Promise<string[]> =>
      page.evaluate(() =>
        [".fab", ".markbtn", "nav.places .tab.tab-on", ".set-provider.set-provider-on"].map((selector) => {
          const el = document.querySelector(selector);
          return el ? getComputedStyle(el).backgroundColor : "missing";
        }),
      );
    await sheet.getByRole("radio", { name: /Local/ }).waitFor();
    const before = await colours();
    expect(before).not.toContain("missing");
    await sheet.getByRole("button", { name: "Teal" }).click();
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-accent"))).toBe("teal");
    const after = await colours();
    expect(after.slice(0, 3)).toEqual(["rgb(13, 148, 136)", "rgb(13, 148, 136)", "rgb(13, 148, 136)"]);
    expect(after).not.toEqual(before);
    await sheet.getByText("Teal — kept on this machine only.").waitFor();
    expect(await open.panel.calls("save_accent")).toEqual([{ accent: "teal" }]);
    expect(await page.evaluate(() => localStorage.getItem("zul.accent.v2"))).toBe("teal");
  });

  test("the screenshots switch goes through the shell and shows its answer", async () => {
    await open.panel.answer("set_screenshots_allowed", { value: "Allowed" });
    const sheet = await openSettings();
    const sw = sheet.getByRole("switch", { name: "Allow screenshots of ZUL" });
    await sheet
      .getByText("Off — ZUL's window is hidden from screenshots and screen shares. Nothing else is.")
      .waitFor();
    expect(await sw.getAttribute("aria-checked")).toBe("false");
    await sw.click();
    await sheet.getByText("ZUL's window shows in screenshots and screen shares.").waitFor();
    expect(await sw.getAttribute("aria-checked")).toBe("true");
    expect(await open.panel.calls("set_screenshots_allowed")).toEqual([{ allowed: true }]);

    await open.panel.answer("set_screenshots_allowed", { error: "the window is gone" });
    await sw.click();
    await sheet.getByText("Capture state unknown.").waitFor();
  });

  test("Stop ZUL and the phone link closes the panel even when the control plane is down", async () => {
    const sheet = await openSettings();
    await open.stack.simulator.call("POST", "/_test/outage", { duration_ms: 8000 });
    await sheet.getByRole("button", { name: "Quit ZUL" }).click();
    await sheet.getByText("Quit stops ZUL on this PC: your phone cannot reach it until you open ZUL again.").waitFor();
    await sheet.getByRole("button", { name: "Stop ZUL and the phone link" }).click();
    await waitFor("quit_panel", async () => ((await open.panel.calls("quit_panel")).length ? true : undefined));
    // Let the simulator come back before the next test resets it.
    await waitFor(
      "the simulator back",
      () => open.stack.simulator.call("GET", "/api/system/health").then(() => true),
      20_000,
    );
  });
});

describe("MindView", () => {
  test("pin, unpin and archive in the Mind mode", async () => {
    await open.panel.goTo("workspace");
    await open.panel.mode("Mind");
    const page = open.panel.page;
    const row = (name: string) => page.locator(`[data-skill="${name}"]`);
    await row("morning-brief").getByRole("button", { name: "unpin" }).click();
    await row("morning-brief").getByRole("button", { name: "pin", exact: true }).waitFor();
    await row("invoice-export").getByRole("button", { name: "pin", exact: true }).click();
    await row("invoice-export").getByRole("button", { name: "unpin" }).waitFor();
    await row("tidy-downloads").getByRole("button", { name: "archive" }).click();
    await page.getByText("1 archived — nothing is ever deleted.").waitFor();
    const paths = (await open.panel.requests()).filter((r) => r.method === "POST").map((r) => r.path);
    expect(paths).toEqual([
      "/api/skills/morning-brief/unpin",
      "/api/skills/invoice-export/pin",
      "/api/skills/tidy-downloads/archive",
    ]);
    await row("pr-review").getByRole("button", { name: "pr-review" }).click();
    await page.getByText("Read the diff, run the tests, then list **risks** and `questions` for the author.").waitFor();
  });
});
