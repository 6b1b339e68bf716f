import { describe, expect, test } from "vitest";
import { usePanelPerTest } from "@zul/test-support/views";
import { framesDrawn } from "@zul/test-support/wait";

const open = usePanelPerTest();
/** One unbroken megabyte: the word no line break can fall in, which a careless control plane may send. */
const WORD = "x".repeat(1_000_000);
/** What a card may show of it: a few hundred characters and the cut mark. */
const SHORT = 400;
/** Well under the time the page took before texts were cut (minutes for this word). */
const SHOWN_WITHIN_MS = 10_000;

type World = Record<string, Record<string, unknown>[]>;
const world = () => open.stack.simulator.call<World>("GET", "/_test/world");
const put = (name: string, value: unknown) => open.stack.simulator.call("PUT", `/_test/world/${name}`, value);

/**
 * The element's text once it shows the long word; the page draws frames again after it. Waiting
 * for the word, not the element: a card may already be on screen with the text it had before.
 */
async function shownText(selector: string): Promise<string> {
  const element = open.panel.page.locator(selector).filter({ hasText: /x{20}/ }).first();
  await element.waitFor({ timeout: SHOWN_WITHIN_MS });
  await framesDrawn(open.panel.page, 2);
  return element.innerText();
}

/** One megabyte made by repeating `piece`. */
const megabyteOf = (piece: string): string => piece.repeat(Math.ceil(1_000_000 / piece.length)).slice(0, 1_000_000);

describe("a megabyte in a chat message shows cut at first, every word on demand, and copies exactly", () => {
  test.each<[string, string]>([
    ["one unbroken word", WORD],
    ["ordinary words", megabyteOf("The agent compared this year's figures with last year's and wrote down why. ")],
    [
      "markdown with code blocks",
      megabyteOf("## Step\nHere is **what changed** in `config.ts`:\n- one\n```ts\nconst a = 1;\n```\n\n"),
    ],
  ])("%s", async (_name, content) => {
    const page = open.panel.page;
    const conversations = (await world())["conversations"] ?? [];
    await put(
      "conversations",
      conversations.map((c) =>
        c["id"] === "conv-agent"
          ? {
              ...c,
              messages: [...(c["messages"] as unknown[]), { id: "m-long", role: "assistant", content, created_at: 9 }],
            }
          : c,
      ),
    );
    await open.panel.goTo("Chat");
    await page
      .locator(".dir-card:not(.dir-card-add)", { has: page.locator(".dir-title", { hasText: /^ZUL$/ }) })
      .click();
    const bubble = page.locator('[data-message="m-long"]');
    const showAll = bubble.getByRole("button", { name: "Show all" });
    await showAll.waitFor({ timeout: SHOWN_WITHIN_MS });
    await framesDrawn(page, 2);
    // The blocks out of sight are not laid out, so what they hold is read from the document.
    const blocks = await bubble
      .locator(".chat-chunked > div")
      .evaluateAll((divs) =>
        divs.map((div) => ({ at: Number(div.getAttribute("data-at")), text: div.textContent ?? "" })),
      );
    expect(blocks[0]?.at).toBe(0);
    for (const block of blocks) expect(block.text).toBe(content.slice(block.at, block.at + block.text.length));
    const shownEnd = (blocks.at(-1)?.at ?? 0) + (blocks.at(-1)?.text.length ?? 0);
    expect(shownEnd).toBeLessThanOrEqual(10_000);
    expect(shownEnd).toBeGreaterThan(8_000);
    expect(await bubble.locator(".chat-long-cut").innerText()).toBe("… Show all · Copy all");

    // From the keyboard: the button takes the focus and Enter shows every word.
    await showAll.focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(
      (tail) =>
        document.querySelector('[data-message="m-long"] .chat-chunked')?.lastElementChild?.textContent?.endsWith(tail),
      content.slice(-40),
      { timeout: SHOWN_WITHIN_MS },
    );
    await framesDrawn(page, 2);
    expect(await bubble.getByRole("button", { name: "Show less" }).getAttribute("aria-expanded")).toBe("true");

    // Selecting all of it and copying gives the text as it was written, not as it was laid out.
    await page.evaluate(() => {
      const chunks = document.querySelector('[data-message="m-long"] .chat-chunked') as HTMLElement;
      const range = document.createRange();
      range.selectNodeContents(chunks);
      getSelection()?.removeAllRanges();
      getSelection()?.addRange(range);
      const seen = window as unknown as { copied?: string };
      document.addEventListener("copy", (event) => (seen.copied = event.clipboardData?.getData("text/plain")), {
        once: true,
      });
    });
    await page.keyboard.press("Control+C");
    const copied = await page.evaluate(() => (window as unknown as { copied?: string }).copied);
    expect(copied).toBe(content);

    // The page still answers: typing goes on as usual.
    const box = page.getByRole("textbox", { name: "Message" });
    await box.fill("still here");
    expect(await box.inputValue()).toBe("still here");
  });
});

describe("one unbroken megabyte in a field shows cut, and the page keeps answering", () => {
  test("a remote-control request's viewer name", async () => {
    await open.stack.simulator.call("POST", "/_test/remote-request", { viewer_name: WORD, requested_mode: "control" });
    const title = await shownText(".appr-remote-host .approval b");
    expect(title).toMatch(/^x+… wants to control this PC$/);
    expect(title.length).toBeLessThan(SHORT);
    await open.panel.page.getByRole("button", { name: "Decline" }).waitFor();
  });

  test("a chat card's title, purpose and last line", async () => {
    const data = await world();
    const [card, ...others] = data["chat_cards"] ?? [];
    const conversations = (data["conversations"] ?? []).map((c) =>
      c["id"] === card?.["conversation_id"]
        ? { ...c, messages: [{ id: "m-long", role: "assistant", content: WORD, created_at: 0 }] }
        : c,
    );
    await put("conversations", conversations);
    await put("chat_cards", [{ ...card, title: WORD, purpose: WORD }, ...others]);
    await open.panel.goTo("Chat");
    for (const part of [".dir-title", ".dir-purpose", ".dir-last"]) {
      const text = await shownText(`.dir-card:not(.dir-card-add) ${part}`);
      expect(text).toMatch(/^x+…$/);
      expect(text.length).toBeLessThan(SHORT);
    }
  });

  test("a task's title on Home and in Activity", async () => {
    const tasks = (await world())["tasks"] ?? [];
    await put("tasks", [{ ...tasks[0], title: WORD, state: "EXECUTING" }, ...tasks.slice(1)]);
    await open.stack.simulator.call("POST", "/_test/emit", { type: "task.progress", payload: {} });
    const title = await shownText(".home-run-card b");
    expect(title).toMatch(/^x+…$/);
    await open.panel.page.getByRole("button", { name: "View all ›" }).click();
    const row = await shownText('[data-overlay="activity"] .card.row');
    expect(row.length).toBeLessThan(SHORT);
  });

  test("an event's type in Activity's live events", async () => {
    await open.panel.page.getByRole("button", { name: "View all ›" }).click();
    await open.stack.simulator.call("POST", "/_test/emit", { type: "task." + WORD, payload: { blob: WORD } });
    const row = await shownText('[data-overlay="activity"] .act-ev:has-text("task.x")');
    expect(row).toMatch(/task\.x+…$/);
    expect(row.length).toBeLessThan(SHORT);
  });
});
