import { describe, expect, test } from "vitest";
import { tabTo } from "@zul/test-support/keyboard";
import { seenRequests, usePanelPerTest } from "@zul/test-support/views";
import { waitFor } from "@zul/test-support/wait";

const open = usePanelPerTest({ width: 780 });
const seen = (method: string, path: string, count = 1) => seenRequests(open.panel, method, path, count);
const page = () => open.panel.page;

interface World {
  web_chat: { messages: { direction: string; text: string }[]; inserted: string[] };
  freelancer: { profile: string; inserted: string[] };
  browser: { opened: string[] };
  chrome: { profiles: { dir: string; chosen: boolean; running: boolean }[] };
}
const world = () => open.stack.simulator.call<World>("GET", "/_test/world");

async function openWeb(): Promise<void> {
  // Start with no approvals waiting, so the strip shows the ones a journey raises.
  await open.stack.simulator.call("PUT", "/_test/world/approvals", []);
  const before = (await open.panel.modes()).length;
  await open.panel.goTo("workspace");
  await open.panel.mode("Web");
  expect(await open.panel.modeAfter(before + 1)).toBe("wide/false");
  expect(await page().getByRole("button", { name: "Chats" }).getAttribute("aria-pressed")).toBe("true");
}

async function approveInStrip(action: string): Promise<void> {
  const strip = page().locator(".approval").first();
  await strip.getByText(action).waitFor();
  await strip.getByRole("button", { name: "Approve" }).click();
  await strip.waitFor({ state: "detached" });
}

describe("Web mode", () => {
  test("chats: read a chat, draft, type it into the page, and send it once approved", async () => {
    await openWeb();
    await page().getByRole("button", { name: "Fetch from screen" }).click();
    const chat = page().locator("[data-chat]");
    await chat.getByText("Marta Ruiz", { exact: true }).waitFor();
    await chat.getByText("Can you send me the weekly status?").waitFor();

    // Earlier history lands in the same conversation, in place of the chat shown.
    const conversation = await chat.getAttribute("data-chat");
    await page().getByRole("button", { name: "Fetch older" }).click();
    await chat.getByText("Could you look at the exporter this week?").waitFor();
    await chat.getByText(/visible messages via scrolled up and read/).waitFor();
    expect(await chat.getAttribute("data-chat")).toBe(conversation);
    await page().getByRole("button", { name: "Snapshot" }).click();
    await page().getByText("Screenshot of this chat saved to the conversation.").waitFor();

    await page().getByRole("button", { name: "Draft reply" }).click();
    const draft = page().getByRole("textbox", { name: "Draft" });
    await expect.poll(() => draft.inputValue()).toContain("Hi Marta, thanks for your message.");
    await draft.fill("Hi Marta, the status comes at 3.");
    await page().getByRole("button", { name: "Insert" }).click();
    await page().getByText("Inserted into the chat box — not sent.").waitFor();
    expect((await world()).web_chat.inserted).toEqual(["Hi Marta, the status comes at 3."]);

    await page().getByRole("button", { name: "Send…" }).click();
    await page().getByText("Send requested — approve it in the banner.").waitFor();
    // Nothing goes out before the user says yes.
    expect((await world()).web_chat.messages.at(-1)?.text).not.toBe("Hi Marta, the status comes at 3.");
    await approveInStrip("send message");
    await open.stack.simulator.call("POST", "/_test/advance", { seconds: 4 });
    await waitFor("the sent message in the chat", async () =>
      (await world()).web_chat.messages.at(-1)?.text === "Hi Marta, the status comes at 3." ? true : undefined,
    );
    await page().getByRole("button", { name: "Fetch from screen" }).click();
    await chat.locator(".bubble.bubble-me", { hasText: "Hi Marta, the status comes at 3." }).waitFor();
  });

  test("freelancer: save a profile, read a project, write and edit a proposal, submit it through approval", async () => {
    await openWeb();
    await page().getByRole("button", { name: "Freelancer", exact: true }).click();
    const profile = page().getByRole("textbox", { name: "Your professional context" });
    // A saved profile loads with its box closed.
    await page().locator("details:not([open])").waitFor();
    await page().getByText("Your professional context").click();
    await expect.poll(() => profile.inputValue()).toContain("Full-stack developer");
    await profile.fill("Front-end developer, 10 years, React and Shopify.");
    await page().getByRole("button", { name: "Save" }).click();
    await page().getByText("Your professional context · saved").waitFor();
    expect((await world()).freelancer.profile).toBe("Front-end developer, 10 years, React and Shopify.");

    await page().getByRole("button", { name: "Read project on screen" }).click();
    await page().getByText("Migrate a Shopify store to a headless front end").waitFor();
    await page().getByText("Budget: 1500–3000 EUR · Bids: 23").waitFor();
    await page().getByText("Skills: Shopify, React, Next.js").waitFor();
    await page().getByPlaceholder("Instruction (optional), e.g. mention fixed-price milestones").fill("two milestones");
    await page().getByRole("button", { name: "Generate proposal" }).click();
    const proposal = page().getByRole("textbox", { name: "Proposal" });
    await expect.poll(() => proposal.inputValue()).toContain("Note: two milestones");
    const written = await proposal.inputValue();
    await proposal.fill(written + "\nP.S. I can start Monday.");
    await page().getByRole("button", { name: "Submit…" }).click();
    await page().getByText("Submission requested — approve it in the banner.").waitFor();
    const [submitted] = await seen("POST", "/api/freelancer/submit");
    expect(submitted?.body).toEqual({ text: written + "\nP.S. I can start Monday." });
    await approveInStrip("submit proposal");
    await open.stack.simulator.call("POST", "/_test/advance", { seconds: 4 });
    await waitFor("the submission", async () => {
      const events = await open.stack.simulator.call<{ type: string }[]>("GET", "/api/events?since=0&limit=500");
      return events.some((event) => event.type === "freelancer.submitted") ? true : undefined;
    });
    await page().getByText("One project at a time, your review, your approval. No bulk bidding.").waitFor();
  });

  test("browser: a non-web address stays in the pane; a web one opens and the tab reads back as text", async () => {
    await openWeb();
    await page().getByRole("button", { name: "Browser", exact: true }).click();
    // With ZUL's browser closed the pane says so, and its launch reads the tab once it runs.
    const { browser } = await open.stack.simulator.call<{ browser: Record<string, unknown> }>("GET", "/_test/world");
    await open.stack.simulator.call("PUT", "/_test/world/browser", { ...browser, running: false });
    await page().getByRole("button", { name: "Read active tab" }).click();
    const closed = page().locator('[data-tab="not-running"]');
    await closed.getByText("ZUL’s browser is not running, so there is no tab to read.").waitFor();
    await closed.getByRole("button", { name: "Launch ZUL browser" }).click();
    await page().locator("[data-tab]").getByText("WhatsApp", { exact: true }).waitFor();
    await closed.waitFor({ state: "detached" });

    const address = page().getByRole("textbox", { name: "Web address" });
    expect(await address.inputValue()).toBe("https://web.whatsapp.com/");
    await address.fill("javascript:document.title='owned'");
    await address.press("Enter");
    await page().getByText("Only web addresses (http or https) open in ZUL’s browser.").waitFor();
    await address.fill("https://example.com/<b>page</b>");
    await page().getByRole("button", { name: "Open", exact: true }).click();
    const [opened] = await seen("POST", "/api/browser/open");
    expect(opened?.body).toEqual({ url: "https://example.com/<b>page</b>" });
    expect((await open.panel.requests()).filter((r) => r.path === "/api/browser/open")).toHaveLength(1);
    await page().getByRole("button", { name: "Read active tab" }).click();
    const tab = page().locator("[data-tab]");
    await tab.getByText("example.com", { exact: true }).waitFor();
    await tab.getByText("https://example.com/%3Cb%3Epage%3C/b%3E").first().waitFor();
    expect(await tab.locator("b b, pre b").count()).toBe(0);
  });

  test("a web conversation's Chrome profile sheet: pick a profile, open Chrome in another by keyboard", async () => {
    await open.panel.goTo("Chat");
    await page().locator(".dir-card", { hasText: "Web chats" }).click();
    await page().getByRole("button", { name: "Chrome profile" }).click();
    const sheet = page().getByRole("dialog", { name: "Chrome profile" });
    const row = (dir: string) => sheet.locator(`[data-profile="${dir}"]`);
    await row("Profile 2").getByText("Not signed in").waitFor();
    await row("Default").getByText("alex@example.com · open now").waitFor();
    await row("Profile 1").locator(".switcher-item").click();
    await row("Profile 1").locator('.switcher-item[aria-pressed="true"]').waitFor();
    expect((await world()).chrome.profiles.find((p) => p.chosen)?.dir).toBe("Profile 1");

    await row("Profile 2").getByRole("button", { name: "Open Chrome as Testing" }).focus();
    await page().keyboard.press("Enter");
    await sheet.getByText("Opened Chrome as Testing.").waitFor();
    const profiles = (await world()).chrome.profiles;
    expect(profiles.find((p) => p.dir === "Profile 2")).toMatchObject({ running: true, chosen: false });
    await page().keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    expect(await open.panel.isOpen()).toBe(true);
  });

  test("by keyboard alone: the switcher, the browser pane and the Freelancer tab", async () => {
    await openWeb();
    await tabTo(page(), /^Browser$/);
    await page().keyboard.press("Enter");
    await tabTo(page(), /^Web address$/);
    await page().keyboard.press("Control+A");
    await page().keyboard.type("https://example.org/");
    await page().keyboard.press("Enter");
    const [opened] = await seen("POST", "/api/browser/open");
    expect(opened?.body).toEqual({ url: "https://example.org/" });
    await tabTo(page(), /^Read active tab$/);
    await page().keyboard.press("Enter");
    await page().locator("[data-tab]").getByText("example.org", { exact: true }).waitFor();

    await tabTo(page(), /^Freelancer$/, true);
    await page().keyboard.press("Enter");
    // The summary reads in capitals (its label style).
    await tabTo(page(), /^your professional context/i);
    await page().keyboard.press("Enter");
    await page().locator("details[open]").waitFor();
    await tabTo(page(), /^Read project on screen$/);
    await page().keyboard.press("Enter");
    await page().getByText("Migrate a Shopify store to a headless front end").waitFor();
  });

  test("hostile chats, projects and pages show as text and run nothing", async () => {
    const markup = "<img src=x onerror=\"document.title='owned'\">";
    await open.stack.simulator.call("PUT", "/_test/world/web_chat", {
      contact: `Eve ${markup}`,
      platform: "<b>web</b>",
      messages: [
        { direction: "in", sender: markup, time: "<i>now</i>", text: `<script>document.title='owned'</script>` },
      ],
      inserted: [],
    });
    const world = await open.stack.simulator.call<{ freelancer: Record<string, unknown> }>("GET", "/_test/world");
    await open.stack.simulator.call("PUT", "/_test/world/freelancer", {
      ...world.freelancer,
      project: {
        title: markup,
        skills: [1, { x: 1 }, "<b>React</b>"],
        description: `<iframe src="x"></iframe>\nline 2`,
      },
    });
    await openWeb();
    await page().getByRole("button", { name: "Fetch from screen" }).click();
    const chat = page().locator("[data-chat]");
    await chat.getByText(`Eve ${markup}`).waitFor();
    await chat.getByText("<script>document.title='owned'</script>").waitFor();
    await chat.getByText(`${markup} · <i>now</i>`).waitFor();

    await page().getByRole("button", { name: "Freelancer", exact: true }).click();
    await page().getByRole("button", { name: "Read project on screen" }).click();
    const project = page().locator("[data-project]");
    await project.getByText(markup).waitFor();
    await project.getByText("Budget: —  · Bids: —").waitFor();
    await project.getByText("Skills: 1, <b>React</b>").waitFor();
    expect(await project.locator("p").innerText()).toBe('<iframe src="x"></iframe>\nline 2');
    expect(await page().locator(".body img, .body script, .body iframe, .body b b").count()).toBe(0);
    expect(await page().title()).not.toBe("owned");
  });
});
