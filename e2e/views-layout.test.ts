import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { Panel, startStack, type Stack } from "@zul/test-support/panel";
import { outOfSight } from "@zul/test-support/sight";

// What the user must see after an action is in sight at the sizes the panel meets, with and
// without an approval waiting (its banner takes a good part of the height).
let stack: Stack;
let panel: Panel | undefined;
beforeAll(async () => {
  stack = await startStack();
});
afterAll(async () => {
  await stack?.stop();
});
beforeEach(async () => {
  await panel?.close();
  panel = undefined;
  await stack.simulator.call("POST", "/_test/reset");
});

const SIZES = [
  [460, 700],
  [780, 760],
  [1200, 1040],
] as const;
const CASES = SIZES.flatMap(([width, height]) => [
  { width, height, banner: true },
  { width, height, banner: false },
]);

async function open(width: number, height: number, banner: boolean): Promise<Page> {
  // The seeded world has one approval waiting.
  if (!banner) await stack.simulator.call("PUT", "/_test/world/approvals", []);
  panel = await Panel.openOnline(stack, { width, height });
  if (banner) await panel.page.locator(".approval").first().waitFor();
  return panel.page;
}

async function expectInSight(page: Page, text: string | RegExp | Locator): Promise<void> {
  const target = typeof text === "object" && "waitFor" in text ? text : page.getByText(text).last();
  await target.waitFor();
  // A moment for whatever follows the end to have run: poll rather than sleep.
  await expect.poll(() => outOfSight(target), { timeout: 5000 }).toBe("");
}

describe.each(CASES)("at $width×$height, banner $banner", ({ width, height, banner }) => {
  test("web chat: the fetched chat, an error and the send's note are in sight; the grid fills the height", async () => {
    const page = await open(width, height, banner);
    await panel?.goTo("workspace");
    await panel?.mode("Web");
    await stack.simulator.call("POST", "/_test/faults", {
      method: "POST",
      path: "/api/chat/fetch",
      status: 409,
      body: { detail: "No chat window is open — open the chat in your browser first." },
      times: 1,
    });
    await page.getByRole("button", { name: "Fetch from screen" }).click();
    await expectInSight(page, "No chat window is open — open the chat in your browser first.");
    await page.getByRole("button", { name: "Fetch from screen" }).click();
    // The chat's head: who it is with, and how much of it was read.
    await expectInSight(page, page.locator("[data-chat] b").first());
    await expectInSight(page, page.locator("[data-chat] > .muted"));

    const [grid, room] = await page.locator(".webchat > .grid2").evaluate((element) => {
      const body = element.closest(".web-mode") as HTMLElement;
      return [element.getBoundingClientRect().height, body.getBoundingClientRect().height];
    });
    // The strip over the grid and the room kept clear of the talk button take the rest.
    expect(grid).toBeGreaterThan(room - 220);

    await page.getByRole("button", { name: "Draft reply" }).click();
    await page.getByRole("button", { name: "Rewrite" }).waitFor();
    if (height >= 1000) await expect.poll(() => outOfSight(page.getByRole("button", { name: "Send…" }))).toBe("");
    await page.getByRole("button", { name: "Send…" }).click();
    await expectInSight(page, "Send requested — approve it in the banner.");
  });

  test("chat: a failed send's error is in sight at the end of a long conversation", async () => {
    const { conversations } = await stack.simulator.call<{ conversations: { id: string }[] }>("GET", "/_test/world");
    const messages = Array.from({ length: 30 }, (_, at) => ({
      id: `long-${at}`,
      role: at % 2 ? "assistant" : "user",
      content: `Message ${at}\nwith a second line`,
      created_at: at,
      metadata: {},
    }));
    await stack.simulator.call(
      "PUT",
      "/_test/world/conversations",
      conversations.map((c) => (c.id === "conv-agent" ? { ...c, messages } : c)),
    );
    const page = await open(width, height, banner);
    await panel?.goTo("Chat");
    await page.locator(".dir-card", { hasText: "ZUL" }).first().click();
    await page.locator('[data-message="long-29"]').waitFor();
    await stack.simulator.call("POST", "/_test/faults", {
      method: "POST",
      path: "/api/command",
      status: 503,
      body: { detail: "The agent is restarting." },
      times: 1,
    });
    await page.getByRole("textbox", { name: "Message" }).fill("hello");
    await page.getByRole("textbox", { name: "Message" }).press("Enter");
    await expectInSight(page, "The agent is restarting.");
  });

  test("chat directory: an error reading the cards is in sight, not under the places bar", async () => {
    const page = await open(width, height, banner);
    await panel?.goTo("Chat");
    await page.locator(".dir-card", { hasText: "Garden planning" }).waitFor();
    await stack.simulator.call("POST", "/_test/faults", {
      method: "GET",
      path: "/api/chats/defaults",
      status: 503,
      body: { detail: "The chat list is being rebuilt." },
    });
    await page.evaluate(() => window.dispatchEvent(new Event("zul:refresh")));
    await expectInSight(page, "The chat list is being rebuilt.");
  });

  test("Freelancer: the submission's note is in sight once the banner shows", async () => {
    const page = await open(width, height, banner);
    await panel?.goTo("workspace");
    await panel?.mode("Web");
    await page.getByRole("button", { name: "Freelancer", exact: true }).click();
    await page.getByRole("button", { name: "Read project on screen" }).click();
    await page.getByRole("button", { name: "Generate proposal" }).click();
    await page.getByRole("button", { name: "Regenerate" }).waitFor();
    await page.getByRole("button", { name: "Submit…" }).click();
    await page.locator(".approval").first().waitFor();
    await expectInSight(page, "Submission requested — approve it in the banner.");
  });
});

/** Which of the texts the talk button covers at some scroll position of the view, where the view shows them. */
async function coveredByTalkButton(page: Page, texts: string[]): Promise<string[]> {
  return page.evaluate((wanted) => {
    const body = document.querySelector<HTMLElement>(".content > .body");
    const fab = document.querySelector(".fab");
    if (!body || !fab) return ["no view or no talk button"];
    const targets = wanted.map((text) => {
      const found = [...body.querySelectorAll<HTMLElement>("a, button, span, b, h2, h3")].find(
        (element) => element.textContent?.trim() === text,
      );
      return [text, found] as const;
    });
    const found: string[] = [];
    for (const [text, element] of targets) if (!element) found.push(`${text}: not drawn`);
    const last = body.scrollHeight - body.clientHeight;
    for (let top = 0; top <= last + 10; top += 10) {
      body.scrollTop = top;
      const room = body.getBoundingClientRect();
      for (const [text, element] of targets) {
        if (!element) continue;
        const box = element.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        // Where the view's clip and the button meet, a point on the line may hit either.
        if (y < room.top + 1 || y > room.bottom - 1) continue;
        const hit = document.elementFromPoint(x, y);
        if (hit && fab.contains(hit)) found.push(`${text} under the talk button at scroll ${body.scrollTop}`);
      }
    }
    return [...new Set(found)];
  }, texts);
}

describe.each([
  [460, 720],
  [780, 720],
])("at %i×%i with an approval waiting", (width, height) => {
  test("Home: the talk button never covers a link or a state, at any scroll position", async () => {
    // The seeded world has a run at work: the running card says "Processing".
    const page = await open(width, height, true);
    await page.getByText("Processing").waitFor();
    const wanted = ["Activity ›", "More", "View all ›", "Processing"];
    expect(await coveredByTalkButton(page, wanted)).toEqual([]);
  });

  test("Web mode's chats: the strip lines up with the columns, and each column keeps room for its scrollbar", async () => {
    const page = await open(width, height, true);
    await panel?.goTo("workspace");
    await panel?.mode("Web");
    const box = async (target: Locator) => {
      const found = await target.boundingBox();
      if (!found) throw new Error("not drawn");
      return found;
    };
    const strip = page.getByRole("group", { name: "Web tools" });
    const first = await box(strip.getByRole("button", { name: "Chats" }));
    const launch = await box(strip.getByRole("button", { name: "Launch ZUL browser" }));
    const fetch = await box(page.getByRole("button", { name: "Fetch from screen" }));
    const language = await box(page.getByRole("textbox", { name: "Language" }));
    expect(Math.abs(first.x - fetch.x)).toBeLessThanOrEqual(2);
    expect(Math.abs(launch.x + launch.width - (language.x + language.width))).toBeLessThanOrEqual(2);
    // The system's scrollbar stands over the column's right edge (overlay scrollbars draw over
    // the content): every control ends short of it.
    const columns = page.locator(".webchat > .grid2 > .col");
    for (let at = 0; at < 2; at++) {
      const column = await box(columns.nth(at));
      const ends = await columns
        .nth(at)
        .locator("input, select, textarea, button, details")
        .evaluateAll((elements) => elements.map((element) => element.getBoundingClientRect().right));
      expect(Math.max(...ends)).toBeLessThanOrEqual(column.x + column.width - 10);
    }
  });

  test.each(["Work", "More"] as const)("%s: no content scrolls under the talk button", async (place) => {
    const page = await open(width, height, true);
    await panel?.goTo(place);
    const [room, fab] = await page.evaluate(() => [
      document.querySelector(".content > .body")?.getBoundingClientRect().bottom ?? 0,
      document.querySelector(".fab")?.getBoundingClientRect().top ?? 0,
    ]);
    expect(room).toBeLessThanOrEqual(fab);
  });
});

test("dragged very wide, the chat directory's New chat stays at the end of its row, above the search's end", async () => {
  const page = await open(1413, 800, false);
  await panel?.goTo("Chat");
  const link = await page.getByRole("button", { name: "New chat", exact: true }).boundingBox();
  const search = await page.getByRole("searchbox", { name: "Search chats" }).boundingBox();
  if (!link || !search) throw new Error("the directory is not drawn");
  expect(Math.abs(link.x + link.width - (search.x + search.width))).toBeLessThanOrEqual(2);
});
