import { describe, expect, test } from "vitest";
import { seenRequests, usePanelPerTest } from "@zul/test-support/views";
import { waitFor } from "@zul/test-support/wait";

const open = usePanelPerTest();
const seen = (method: string, path: string, count = 1) => seenRequests(open.panel, method, path, count);

describe("approvals", () => {
  test("approving the first of three shows the next one with +1 more", async () => {
    const world = await open.stack.simulator.call<{ approvals: Record<string, unknown>[] }>("GET", "/_test/world");
    const base = world.approvals[0] as Record<string, unknown>;
    const three = ["Marta", "Jonas", "Priya"].map((who, i) => ({
      ...base,
      id: `appr-e2e-${i + 1}`,
      task_id: null,
      target: `WhatsApp · ${who}`,
      effect: null,
    }));
    await open.stack.simulator.call("PUT", "/_test/world/approvals", three);

    const card = open.panel.page.locator(".approval").first();
    await card.getByText("WhatsApp · Marta").waitFor();
    await card.getByText("+2 more").waitFor();
    await card.getByRole("button", { name: "Approve" }).click();
    await card.getByText("WhatsApp · Jonas").waitFor();
    await card.getByText("+1 more").waitFor();
    const [decision] = await seen("POST", "/api/approvals/appr-e2e-1");
    expect(decision?.body).toEqual({ approve: true, decided_by: "desktop-user" });
  });

  test("a second press on the card that took the decided one's place does nothing until it has been seen", async () => {
    const world = await open.stack.simulator.call<{ approvals: Record<string, unknown>[] }>("GET", "/_test/world");
    const base = world.approvals[0] as Record<string, unknown>;
    const three = ["Marta", "Jonas", "Priya"].map((who, i) => ({
      ...base,
      id: `appr-twice-${i + 1}`,
      task_id: null,
      target: `WhatsApp · ${who}`,
      effect: null,
    }));
    await open.stack.simulator.call("PUT", "/_test/world/approvals", three);
    const page = open.panel.page;
    const card = page.locator(".approval").first();
    const approve = card.getByRole("button", { name: "Approve" });
    const decided = async (): Promise<string[]> =>
      (await open.panel.requests())
        .filter((r) => r.method === "POST" && r.path.startsWith("/api/approvals/"))
        .map((r) => r.path);
    await page.locator(".approval:not(.appr-unseen)").getByText("WhatsApp · Marta").waitFor();

    // The second click of a quick pair lands where the next card now stands: it is pressed at the
    // pointer the moment the next card is drawn (a round trip from the test could come too late).
    const box = await approve.boundingBox();
    if (!box) throw new Error("Approve is not drawn");
    const [px, py] = [box.x + box.width / 2, box.y + box.height / 2];
    const secondPress = page.evaluate(
      ([x, y]) =>
        new Promise<string>((resolve) => {
          const watch = new MutationObserver(() => {
            const shown = document.querySelector(".approval");
            if (!shown?.textContent?.includes("WhatsApp · Jonas")) return;
            watch.disconnect();
            (document.elementFromPoint(x, y) as HTMLElement | null)?.click();
            resolve(shown.classList.contains("appr-unseen") ? "unseen" : "seen");
          });
          watch.observe(document.body, { subtree: true, childList: true, characterData: true });
        }),
      [px, py] as const,
    );
    await page.mouse.click(px, py);
    expect(await secondPress).toBe("unseen");
    await page.locator(".approval:not(.appr-unseen)").getByText("WhatsApp · Jonas").waitFor();
    expect(await decided()).toEqual(["/api/approvals/appr-twice-1"]);

    // By keyboard, once the card has been seen: Enter on its button decides it.
    await approve.focus();
    await page.keyboard.press("Enter");
    await card.getByText("WhatsApp · Priya").waitFor();
    await page.locator(".approval:not(.appr-unseen)").getByText("WhatsApp · Priya").waitFor();
    await approve.focus();
    await page.keyboard.press("Enter");
    await waitFor("the third decision", async () => ((await decided()).length === 3 ? true : undefined));
  });

  test("a refused decision shows its reason and keeps the card", async () => {
    await open.stack.simulator.call("POST", "/_test/faults", {
      path: "/api/approvals/appr-77",
      status: 403,
      body: { detail: { reasons: ["quiet hours"] } },
    });
    const card = open.panel.page.locator(".approval").first();
    await card.getByRole("button", { name: "Reject" }).click();
    await card.getByText("Denied by policy: quiet hours").waitFor();
    expect(await card.getByText("WhatsApp · Marta Ruiz").isVisible()).toBe(true);
  });
});

describe("remote control", () => {
  const block = () => open.panel.page.locator(".appr-remote-host");

  test("decline one request, allow watching on another, chat, then stop sharing", async () => {
    await open.stack.simulator.call("POST", "/_test/remote-request", {
      viewer_name: "Pixel 8",
      requested_mode: "control",
    });
    await block().getByText("Pixel 8 wants to control this PC").waitFor();
    await block().getByRole("button", { name: "Decline" }).click();
    await block().waitFor({ state: "detached" });
    const decisions = (await open.panel.requests()).filter((r) => r.path.endsWith("/decide"));
    expect(decisions.map((r) => r.body)).toEqual([{ allow: false }]);

    await open.stack.simulator.call("POST", "/_test/remote-request", {
      viewer_name: "Pixel 8",
      requested_mode: "view",
    });
    await block().getByText("Pixel 8 wants to watch this PC").waitFor();
    expect(await block().getByRole("button", { name: "Allow control" }).count()).toBe(0);
    await block().getByRole("button", { name: "Allow watching only" }).click();
    await block().getByText("Watched").waitFor();
    await block()
      .getByText(/^\d+:\d\d$/)
      .waitFor();

    await block().getByRole("button", { name: "Chat" }).click();
    await block().getByText("Thanks! I can see the screen now.").waitFor();
    const input = block().getByPlaceholder("Message Pixel 8…");
    await input.fill("  Looking at the invoice now  ");
    await input.press("Enter");
    const mine = block().locator(".bubble.bubble-me", { hasText: "Looking at the invoice now" });
    await mine.waitFor();
    const sent = (await open.panel.requests()).filter((r) => r.method === "POST" && r.path.endsWith("/chat"));
    expect(sent.map((r) => r.body)).toEqual([{ body: "Looking at the invoice now" }]);

    await block().getByRole("button", { name: "Stop sharing" }).click();
    await block().waitFor({ state: "detached" });
    const ends = (await open.panel.requests()).filter((r) => r.method === "POST" && r.path.endsWith("/end"));
    expect(ends).toHaveLength(1);
  });
});

describe("engine pause", () => {
  test("pausing from the settings sheet brings the strip, resuming takes it away", async () => {
    await open.panel.page.getByRole("button", { name: "Settings" }).click();
    const sheet = open.panel.page.locator(".sheet");
    await sheet.getByRole("button", { name: "Pause", exact: true }).click();
    await sheet.getByRole("button", { name: "Resume", exact: true }).waitFor();
    const strip = open.panel.page.locator(".warn.strip");
    await strip.waitFor();
    expect(await strip.innerText()).toContain("ZUL is paused: paused from the panel. New work will not start.");
    const [pause] = await seen("POST", "/api/engine/pause");
    expect(pause?.body).toEqual({ reason: "paused from the panel" });

    await sheet.getByRole("button", { name: "Resume", exact: true }).click();
    await strip.waitFor({ state: "detached" });
    await sheet.getByRole("button", { name: "Pause", exact: true }).waitFor();
  });
});

describe("activity", () => {
  test("Home's View all opens the tasks and the live events; a new event lands on top", async () => {
    await open.panel.page.getByRole("button", { name: "View all ›" }).click();
    const body = open.panel.page.locator('[data-overlay="activity"]');
    await body.getByText("Refactor the invoice exporter").waitFor();
    const chip = body.locator(".chip", { hasText: "WAITING APPROVAL" });
    expect(await chip.getAttribute("class")).toBe("chip s-red");
    await open.stack.simulator.call("POST", "/_test/emit", { type: "e2e.hello", payload: {} });
    await waitFor("the new event on top", async () =>
      (await body.locator(".act-ev").first().innerText()).includes("e2e.hello") ? true : undefined,
    );
  });
});
