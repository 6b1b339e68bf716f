import type { Browser, Page } from "playwright-core";
import { bridgeCalls, installTestBridge, launchChromium } from "./browser.js";
import { servePage, type PageServer } from "./static-server.js";
import { startSimulator, type RunningSimulator } from "./simulator.js";
import { waitFor } from "./wait.js";
import type { SeenRequest } from "@zul/control-plane/test-types";

/** What one test file needs: the built page served, the simulator with test control, Chromium. */
export interface Stack {
  server: PageServer;
  simulator: RunningSimulator;
  browser: Browser;
  stop(): Promise<void>;
}

/** `chromiumArgs` add to Chromium's flags (a fake microphone, for instance). */
export async function startStack(chromiumArgs: string[] = []): Promise<Stack> {
  const server = await servePage();
  const simulator = await startSimulator({ testOrigin: server.origin });
  const browser = await launchChromium(chromiumArgs);
  return {
    server,
    simulator,
    browser,
    async stop() {
      await browser.close();
      await simulator.stop();
      await server.close();
    },
  };
}

// The simulator's own record of a request, as its test-control log answers it.
export type { SeenRequest } from "@zul/control-plane/test-types";

export type BridgeOutcome = { value: unknown } | { error: string };

export interface OpenOptions {
  /** Window size; the panel's narrow layout by default. */
  width?: number;
  height?: number;
  /** Shell answers set before the page loads (e.g. `load_accent`). */
  answers?: Record<string, BridgeOutcome>;
  /** Runs in the page before it loads, after the test bridge (e.g. seeding local storage). */
  beforeLoad?: string;
  /** Puts the page's timers and clock under `page.clock`; time still flows until a test moves it. */
  clock?: boolean;
  /** Browser permissions granted to the page (e.g. "microphone"); none by default. */
  permissions?: string[];
}

/** A page object for the panel in Chromium, with the test bridge and the simulator behind it. */
export class Panel {
  constructor(
    readonly page: Page,
    readonly stack: Stack,
  ) {}

  static async open(stack: Stack, options: OpenOptions = {}): Promise<Panel> {
    const page = await stack.browser.newPage({
      viewport: { width: options.width ?? 460, height: options.height ?? 760 },
      permissions: options.permissions,
    });
    await installTestBridge(page, stack.simulator.token);
    if (options.answers) {
      await page.addInitScript((answers) => {
        Object.assign((window as unknown as { __bridgeAnswers: object }).__bridgeAnswers, answers);
      }, options.answers);
    }
    if (options.beforeLoad) await page.addInitScript(options.beforeLoad);
    if (options.clock) await page.clock.install();
    await page.goto(stack.server.origin + "/");
    return new Panel(page, stack);
  }

  /** Opens the page, then the panel by its handle, and waits until it is online. */
  static async openOnline(stack: Stack, options: OpenOptions = {}): Promise<Panel> {
    const panel = await Panel.open(stack, options);
    await panel.openByHandle();
    await panel.waitOnline();
    return panel;
  }

  /** Every shell command the page called, in order; only those named `name` when given. */
  async calls(name?: string): Promise<Record<string, unknown>[]> {
    const calls = await bridgeCalls(this.page);
    return calls.filter((call) => name === undefined || call.name === name).map((call) => call.args);
  }

  /** The `set_mode` calls as "mode/keepSize" texts, e.g. "expanded/false". */
  async modes(): Promise<string[]> {
    return (await this.calls("set_mode")).map((args) => `${String(args["mode"])}/${String(args["keepSize"])}`);
  }

  /** Waits until the page has called `set_mode` `count` times in all; answers the last one. */
  async modeAfter(count: number): Promise<string> {
    return waitFor(`set_mode call number ${count}`, async () => {
      const modes = await this.modes();
      return modes.length >= count ? modes[count - 1] : undefined;
    });
  }

  answer(name: string, outcome: BridgeOutcome): Promise<void> {
    return this.page.evaluate(
      ([command, result]) => {
        (window as unknown as { __bridgeAnswers: Record<string, unknown> }).__bridgeAnswers[command] = result;
      },
      [name, outcome] as const,
    );
  }

  /** Plays the shell's hotkey event. */
  toggle(): Promise<void> {
    return this.page.evaluate(() =>
      (window as unknown as { __fireShellEvent(name: string, payload: unknown): void }).__fireShellEvent(
        "zul://toggle",
        null,
      ),
    );
  }

  handle() {
    return this.page.locator(".handle");
  }

  isOpen(): Promise<boolean> {
    return this.page.locator(".panel").isVisible();
  }

  async openByHandle(): Promise<void> {
    await this.handle().click();
    await this.page.locator(".panel").waitFor();
  }

  async collapse(): Promise<void> {
    await this.page.getByRole("button", { name: "Collapse" }).click();
    await this.handle().waitFor();
  }

  /** Clicks a place of the places bar ("Home", "Work", "Chat", "More", or "workspace") and waits for it. */
  async goTo(place: "Home" | "Work" | "Chat" | "More" | "workspace"): Promise<void> {
    const bar = this.page.locator("nav.places");
    if (place === "workspace") {
      await bar.getByRole("button", { name: "Open the ZUL workspace" }).click();
      await this.page.locator(`.body[data-place="workspace"]`).waitFor();
      return;
    }
    const button = bar.getByRole("button", { name: place, exact: true });
    await button.click();
    await this.page.locator(`.body[data-place="${place.toLowerCase()}"]`).waitFor();
  }

  /** Clicks a workspace mode in the modebar and waits until the workspace shows it. */
  async mode(name: string): Promise<void> {
    await this.page.locator("nav.modebar").getByRole("button", { name, exact: true }).click();
    await this.page.locator(`.body[data-mode="${name}"]`).waitFor();
  }

  /** The texts of the warning strips, top to bottom. */
  strips(): Promise<string[]> {
    return this.page.locator(".strip").allInnerTexts();
  }

  /** The status colour the panel or the handle shows now. */
  colour(): Promise<string | null> {
    return this.page.locator("[data-colour]").first().getAttribute("data-colour");
  }

  /** Waits until the live status says online (the work lists loaded, the stream not closed since). */
  async waitOnline(online = true): Promise<void> {
    await this.page
      .locator(`[data-online="${String(online)}"]`)
      .first()
      .waitFor();
  }

  /** The requests the simulator saw from the page (and from the test), oldest first. */
  requests(): Promise<SeenRequest[]> {
    return this.stack.simulator.call<SeenRequest[]>("GET", "/_test/requests");
  }

  /**
   * What the page's record schemas threw away since it loaded, by endpoint: empty while every answer
   * fits the page's records (the live status counts drops for diagnosis).
   */
  droppedRecords(): Promise<Record<string, number>> {
    return this.page.evaluate(
      () => (window as unknown as { __ZUL_STATUS__: { dropped: Record<string, number> } }).__ZUL_STATUS__.dropped,
    );
  }

  async close(): Promise<void> {
    await this.page.close();
  }
}
