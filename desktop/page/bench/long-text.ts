/**
 * Long texts: the built page in Chromium against the simulator, each field of a card given one
 * unbroken word of 100,000 and of 1,000,000 characters (what a careless or hostile control plane
 * may send). Measures the time from the answer reaching the page to the card on screen with the
 * main thread free again, one fresh page per case. Prints figures, never fails on them (goal:
 * under 1 s each). LONG_TEXT_LIMIT_S caps one case (default 90 s; a case over it is reported so).
 */
import type { Browser, Page, Response } from "playwright-core";
import { installTestBridge, launchChromium } from "../../../e2e/support/browser.js";
import { startSimulator, type RunningSimulator } from "../../../e2e/support/simulator.js";
import { servePage, type PageServer } from "../../../e2e/support/static-server.js";

/** Adds `word` as the agent's newest message in the first chat card's conversation. */
async function withLongMessage(sim: RunningSimulator, word: string): Promise<void> {
  const data = await world(sim);
  const card = (data["chat_cards"] as { conversation_id: string }[])[0];
  const conversations = (data["conversations"] as { id: string; messages: unknown[] }[]).map((c) =>
    c.id === card?.conversation_id
      ? { ...c, messages: [...c.messages, { id: "long", role: "assistant", content: word, created_at: 0 }] }
      : c,
  );
  await put(sim, "conversations", conversations);
}

const LIMIT_MS = Number(process.env["LONG_TEXT_LIMIT_S"] ?? 90) * 1000;
const SIZES = [100_000, 1_000_000];

interface Case {
  name: string;
  /** Changes the world (before the place is opened, or after for a poll to pick up). */
  prepare(sim: RunningSimulator, word: string): Promise<unknown>;
  /**
   * Opens the place that shows the field. The clock starts when this is called, or at the moment
   * it answers (a poll's answer, which the page waits for up to 2 s).
   */
  open(page: Page, sim: RunningSimulator, word: string): Promise<number | undefined>;
  /** What is on screen once the field shows. */
  shown: string;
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
    shown: ".remotehost .approval",
  },
  {
    name: "chat card title",
    prepare: (sim, word) => chatCardWith(sim, "title", word),
    open: openChat,
    shown: ".dchatcard:not(.add) .dc-title",
  },
  {
    name: "chat card purpose",
    prepare: (sim, word) => chatCardWith(sim, "purpose", word),
    open: openChat,
    shown: ".dchatcard:not(.add) .dc-purpose",
  },
  {
    name: "chat card last line",
    prepare: withLongMessage,
    open: openChat,
    shown: ".dchatcard .dc-last",
  },
  {
    // Not cut: the chat shows its messages whole, so this is the layout of the word itself.
    name: "chat message, shown whole",
    prepare: withLongMessage,
    open: async (page) => {
      await openChat(page);
      await page.locator(".dchatcard").first().click();
      return undefined;
    },
    shown: ".bubble:has-text('xxxxxxxx')",
  },
  {
    name: "task title (Home)",
    prepare: async (sim, word) => {
      const tasks = (await world(sim))["tasks"] as Record<string, unknown>[];
      await put(sim, "tasks", [{ ...tasks[0], title: word, state: "EXECUTING" }, ...tasks.slice(1)]);
    },
    open: openPlace("Home"),
    shown: ".runcard b",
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

/** Answers the milliseconds the case took, or null when it went over the limit. */
async function measure(browser: Browser, server: PageServer, sim: RunningSimulator, c: Case, size: number) {
  await sim.call("POST", "/_test/reset");
  const word = "x".repeat(size);
  const page = await browser.newPage({ viewport: { width: 460, height: 760 } });
  try {
    await installTestBridge(page, sim.token);
    await page.goto(server.origin + "/");
    await page.locator(".handle").click();
    await page.locator('.panel[data-online="true"]').waitFor();
    await c.prepare(sim, word);
    let started = Date.now();
    const done = (async () => {
      started = (await c.open(page, sim, word)) ?? started;
      await page.locator(c.shown).first().waitFor({ timeout: LIMIT_MS });
      // Two frames drawn: the card is laid out and painted, and the page answers again.
      await page.evaluate(
        () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))),
      );
      return Date.now() - started;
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
  console.log(`long unbroken texts, Chromium 460×760, time from the page opening the place to the card drawn:`);
  for (const c of CASES) {
    const figures: string[] = [];
    for (const size of SIZES) {
      const ms = await measure(browser, server, sim, c, size);
      figures.push(`${size.toLocaleString("en")} chars ${ms === null ? `> ${LIMIT_MS / 1000} s` : `${ms} ms`}`);
    }
    console.log(`  ${c.name}: ${figures.join(", ")} (goal: under 1000 ms)`);
  }
} finally {
  await browser.close();
  await sim.stop();
  await server.close();
}
