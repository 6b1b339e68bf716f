/**
 * Long texts: the built page in Chromium against the simulator, each field of a card given one
 * unbroken word of 100,000 and of 1,000,000 characters (what a careless or hostile control plane
 * may send), and a chat message of that size as one word, as ordinary words and as markdown with
 * code blocks. Measures the time from the answer reaching the page to the card on screen with the
 * main thread free again, one fresh page per case. Prints figures, never fails on them (goal:
 * under 1 s each). LONG_TEXT_LIMIT_S caps one case (default 90 s; a case over it is reported so);
 * LONG_TEXT_CASES runs only the cases whose name holds that text, LONG_TEXT_SIZES (a comma-separated
 * list) other sizes.
 */
import type { Browser, CDPSession, Page, Response } from "playwright-core";
import { installTestBridge, launchChromium } from "@zul/test-support/browser";
import { startSimulator, type RunningSimulator } from "@zul/test-support/simulator";
import { servePage, type PageServer } from "@zul/test-support/static-server";
import { framesDrawn } from "@zul/test-support/wait";

/** Adds `word` as the agent's newest message in the conversation of the chat card `key` (the first card's). */
async function withLongMessage(sim: RunningSimulator, word: string, key?: string): Promise<void> {
  const data = await world(sim);
  const cards = data["chat_cards"] as { key: string; conversation_id: string }[];
  const card = key === undefined ? cards[0] : cards.find((each) => each.key === key);
  const conversations = (data["conversations"] as { id: string; messages: unknown[] }[]).map((c) =>
    c.id === card?.conversation_id
      ? { ...c, messages: [...c.messages, { id: "long", role: "assistant", content: word, created_at: 0 }] }
      : c,
  );
  await put(sim, "conversations", conversations);
}

const LIMIT_MS = Number(process.env["LONG_TEXT_LIMIT_S"] ?? 90) * 1000;
const ONLY = process.env["LONG_TEXT_CASES"] ?? "";
const SIZES = (process.env["LONG_TEXT_SIZES"] ?? "100000,1000000").split(",").map(Number);

/** `size` characters made by repeating `piece`. */
const repeated = (piece: string, size: number): string => piece.repeat(Math.ceil(size / piece.length)).slice(0, size);

/** Ordinary prose: sentences, a paragraph break now and then. */
const PROSE =
  "The agent read the quarterly figures, compared them with last year's and wrote down what changed. " +
  "Most of the difference comes from the two new suppliers, whose invoices arrive a month late.\n\n";
/** A reply in the page's markdown: a heading, a list, inline marks and a fenced code block. */
const MARKDOWN =
  "## Step\nHere is **what changed** in `config.ts`:\n- one item\n- another item\n1. first\n2. second\n" +
  "```ts\nexport function add(a: number, b: number): number {\n  return a + b; // *not* bold\n}\n```\n\n";

interface Case {
  name: string;
  /** The long text of `size` characters; one unbroken word unless given. */
  text?: (size: number) => string;
  /** Changes the world (before the place is opened, or after for a poll to pick up). */
  prepare(sim: RunningSimulator, word: string): Promise<unknown>;
  /**
   * Opens the place that shows the field. The clock starts when this is called, or at the moment
   * it answers (a poll's answer, which the page waits for up to 2 s).
   */
  open(page: Page, sim: RunningSimulator, word: string): Promise<number | undefined>;
  /** What is on screen once the field shows. */
  shown: string;
  /** When given, what is measured instead: a press once the field shows, and what is on screen after it. */
  then?: { press: (page: Page) => Promise<void>; shown: string };
}

type World = Record<string, unknown>;
const world = (sim: RunningSimulator): Promise<World> => sim.call<World>("GET", "/_test/world");
const put = (sim: RunningSimulator, name: string, value: unknown): Promise<unknown> =>
  sim.call("PUT", `/_test/world/${name}`, value);

async function chatCardWith(sim: RunningSimulator, field: "title" | "purpose", word: string): Promise<void> {
  const cards = (await world(sim))["chat_cards"] as Record<string, unknown>[];
  await put(
    sim,
    "chat_cards",
    cards.map((card, index) => (index === 0 ? { ...card, [field]: word } : card)),
  );
}

const openPlace =
  (name: string) =>
  async (page: Page): Promise<undefined> => {
    await page.locator("nav.places").getByRole("button", { name, exact: true }).click();
    return undefined;
  };
const openChat = openPlace("Chat");

const CASES: Case[] = [
  {
    name: "remote-control request, viewer name",
    // The frame polls the sessions every 2 s: the clock starts at the answer that carries the request.
    prepare: async () => undefined,
    open: async (page, sim, word) => {
      const carries = async (r: Response): Promise<boolean> =>
        r.url().endsWith("/api/remote") && (await r.text().catch(() => "")).includes("xxxxxxxx");
      const answered = page.waitForResponse(carries, { timeout: LIMIT_MS });
      await sim.call("POST", "/_test/remote-request", { viewer_name: word, requested_mode: "control" });
      await answered;
      return Date.now();
    },
    shown: ".appr-remote-host .approval",
  },
  {
    name: "chat card title",
    prepare: (sim, word) => chatCardWith(sim, "title", word),
    open: openChat,
    shown: ".dir-card:not(.dir-card-add) .dir-title",
  },
  {
    name: "chat card purpose",
    prepare: (sim, word) => chatCardWith(sim, "purpose", word),
    open: openChat,
    shown: ".dir-card:not(.dir-card-add) .dir-purpose",
  },
  {
    name: "chat card last line",
    prepare: withLongMessage,
    open: openChat,
    shown: ".dir-card .dir-last",
  },
  ...(
    [
      ["one word", undefined],
      ["ordinary words", (size: number) => repeated(PROSE, size)],
      ["markdown with code blocks", (size: number) => repeated(MARKDOWN, size)],
    ] as const
  ).flatMap(([shape, text]): Case[] => {
    const message: Case = {
      name: `chat message, ${shape}`,
      text,
      // The seeded assistant's card ("ZUL"): the first card is VS Code's, which opens a view of its own.
      prepare: (sim, text) => withLongMessage(sim, text, "agent"),
      open: async (page) => {
        await openChat(page);
        await page
          .locator(".dir-card:not(.dir-card-add)", { has: page.locator(".dir-title", { hasText: /^ZUL$/ }) })
          .click();
        return undefined;
      },
      shown: ".bubble[data-message='long']",
    };
    const showAll = {
      press: (page: Page) =>
        page.locator(".bubble[data-message='long']").getByRole("button", { name: "Show all" }).click(),
      shown: ".bubble[data-message='long'] .chat-long-cut button[aria-expanded='true']",
    };
    return [message, { ...message, name: `${message.name}, Show all`, then: showAll }];
  }),
  {
    name: "task title (Home)",
    prepare: async (sim, word) => {
      const tasks = (await world(sim))["tasks"] as Record<string, unknown>[];
      await put(sim, "tasks", [{ ...tasks[0], title: word, state: "EXECUTING" }, ...tasks.slice(1)]);
    },
    open: openPlace("Home"),
    shown: ".home-run-card b",
  },
  {
    name: "device name (More)",
    prepare: async (sim, word) => {
      const devices = (await world(sim))["devices"] as Record<string, unknown>[];
      await put(
        sim,
        "devices",
        devices.map((d) => (d["self"] ? d : { ...d, name: word })),
      );
    },
    open: openPlace("More"),
    shown: ".body[data-place='more']",
  },
];

/** The renderer's main-thread task time so far, in milliseconds: what the page itself spent, whatever else loads the machine. */
async function mainThreadMs(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send("Performance.getMetrics")) as { metrics: { name: string; value: number }[] };
  return (metrics.find((m) => m.name === "TaskDuration")?.value ?? 0) * 1000;
}

/**
 * Answers the milliseconds the case took and the page's main-thread time in them, or null when
 * it went over the limit.
 */
async function measure(
  browser: Browser,
  server: PageServer,
  sim: RunningSimulator,
  c: Case,
  size: number,
): Promise<{ wall: number; busy: number } | null> {
  await sim.call("POST", "/_test/reset");
  const word = c.text?.(size) ?? "x".repeat(size);
  const page = await browser.newPage({ viewport: { width: 460, height: 760 } });
  try {
    await installTestBridge(page, sim.token);
    await page.goto(server.origin + "/");
    await page.locator(".handle").click();
    await page.locator('.panel[data-online="true"]').waitFor();
    await c.prepare(sim, word);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const busyBefore = await mainThreadMs(cdp);
    let started = Date.now();
    const done = (async () => {
      started = (await c.open(page, sim, word)) ?? started;
      await page.locator(c.shown).first().waitFor({ timeout: LIMIT_MS });
      await framesDrawn(page, 2);
      let busyFrom = busyBefore;
      if (c.then) {
        busyFrom = await mainThreadMs(cdp);
        started = Date.now();
        await c.then.press(page);
        await page.locator(c.then.shown).first().waitFor({ timeout: LIMIT_MS });
        await framesDrawn(page, 2);
      }
      const wall = Date.now() - started;
      return { wall, busy: Math.round((await mainThreadMs(cdp)) - busyFrom) };
    })();
    const overLimit = new Promise<null>((resolve) => setTimeout(() => resolve(null), LIMIT_MS));
    return await Promise.race([done.catch(() => null), overLimit]);
  } finally {
    // A renderer stuck in layout may not close politely; the browser goes at the end anyway.
    void page.close().catch(() => undefined);
  }
}

const server = await servePage();
const sim = await startSimulator({ testOrigin: server.origin });
const browser = await launchChromium();
try {
  console.log(
    "long texts, Chromium 460×760, time from the page opening the place to the card drawn " +
      "(and the page's main-thread time in it, which the machine's other load does not inflate):",
  );
  for (const c of CASES.filter((each) => each.name.includes(ONLY))) {
    const figures: string[] = [];
    for (const size of SIZES) {
      const ms = await measure(browser, server, sim, c, size);
      const figure = ms === null ? `> ${LIMIT_MS / 1000} s` : `${ms.wall} ms (main thread ${ms.busy} ms)`;
      figures.push(`${size.toLocaleString("en")} chars ${figure}`);
    }
    console.log(`  ${c.name}: ${figures.join(", ")} (goal: under 1000 ms)`);
  }
} finally {
  await browser.close();
  await sim.stop();
  await server.close();
}
