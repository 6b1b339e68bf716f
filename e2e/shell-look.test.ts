import { spawn } from "node:child_process";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { Panel } from "@zul/test-support/panel";
import { startShellStack, type Box, type ShellStack } from "@zul/test-support/shell-window";
import { X11_CLIENT } from "@zul/test-support/paths";
import { distance, reddish, screenPicture, type Picture, type Rgb } from "@zul/test-support/screen-pixels";
import { waitFor } from "@zul/test-support/wait";
import { settledGeometry, stopChild, type XServer } from "@zul/test-support/xserver";

// The real shell under Xvfb, looked at as a user sees it, with and without a compositing
// manager. The desktop behind it is one colour that nothing in the panel uses.
const SCREEN = { width: 1000, height: 700 };
const DESKTOP = [255, 0, 255];
const PANEL_X = SCREEN.width - 460;
const COLLAPSED = { x: SCREEN.width - 18, y: 0, width: 18, height: SCREEN.height };
const EXPANDED = { x: PANEL_X, y: 0, width: 460, height: SCREEN.height };

describe.each([
  ["without a compositor", false],
  ["with a compositor", true],
])("the real shell %s", (name, compositor) => {
  let shell: ShellStack;
  let x: XServer;
  let oracle: Panel;

  beforeAll(async () => {
    // The seeded approval keeps the handle red; the shell stays collapsed to be looked at.
    shell = await startShellStack(
      SCREEN,
      undefined,
      {},
      { compositor, desktop: "ff00ff", keepApprovals: true, collapsed: true },
    );
    x = shell.x;
    oracle = await Panel.openOnline(shell.stack, { width: 460, height: SCREEN.height });
  }, 90_000);

  afterAll(async () => {
    await oracle?.close();
    await shell?.stop();
  });

  const picture = (box: Box): Promise<Picture> => screenPicture(shell, "look", box);

  test("collapsed: a bar of the status colour at the edge, pulsing, and nothing else of the screen edge covered", async () => {
    // The world starts with an approval waiting: red, 96 px tall while it pulses, 8 px wide.
    const strip = { x: COLLAPSED.x, y: 0, width: 18, height: SCREEN.height };
    const bar = await waitFor("the red bar at the screen edge", async () => {
      const shot = await picture(strip);
      // The bar's rows: its colour inside, something else just left of it (desktop or glow).
      const rows = [];
      for (let row = 0; row < shot.height; row++) {
        if (reddish(shot.at(15, row)) && distance(shot.at(15, row), shot.at(8, row)) > 30) rows.push(row);
      }
      return rows.length > 80 ? { shot, top: rows[0] ?? 0, bottom: rows.at(-1) ?? 0 } : undefined;
    });
    expect(bar.bottom - bar.top + 1).toBeGreaterThanOrEqual(94);
    expect(bar.bottom - bar.top + 1).toBeLessThanOrEqual(97);
    expect(Math.abs((bar.top + bar.bottom) / 2 - SCREEN.height / 2)).toBeLessThanOrEqual(2);
    const middle = Math.round((bar.top + bar.bottom) / 2);
    // 8 px wide at the very edge: the 8 columns at the right are the bar, the 9th is not.
    for (const column of [10, 17]) expect(reddish(bar.shot.at(column, middle))).toBe(true);
    expect(distance(bar.shot.at(8, middle), bar.shot.at(10, middle))).toBeGreaterThan(30);
    // Above and below the bar (past the glow's reach), the desktop shows: no black strip.
    for (const row of [10, bar.top - 40, bar.bottom + 40, SCREEN.height - 10]) {
      for (const column of [0, 9, 17]) expect(bar.shot.at(column, row)).toEqual(DESKTOP);
    }
    // Beside the bar: the desktop without a compositor; with one, the soft glow over it.
    const beside = bar.shot.at(4, middle);
    if (compositor) {
      expect(distance(beside, DESKTOP)).toBeGreaterThan(0);
      expect(distance(beside, DESKTOP)).toBeLessThan(160);
    } else {
      expect(beside).toEqual(DESKTOP);
    }

    // The pulse shows: the bar's colour changes over a cycle (1.4 s); a still bar never gets there.
    const greens: number[] = [];
    await waitFor("the bar's pulse", async () => {
      const rgb = (await picture({ x: SCREEN.width - 4, y: middle, width: 1, height: 1 })).at(0, 0);
      greens.push(compositor ? (rgb[2] ?? 0) : (rgb[1] ?? 0));
      return Math.max(...greens) - Math.min(...greens) > 40 ? true : undefined;
    });
  });

  test("the keyboard is in the panel once it opens, by click or by hotkey: Escape collapses it", async () => {
    await x.tool("xdotool", "mousemove", String(SCREEN.width - 4), String(SCREEN.height / 2), "click", "1");
    expect(await settledGeometry(x, "ZUL", EXPANDED)).toEqual(EXPANDED);
    await x.tool("xdotool", "key", "Escape");
    expect(await settledGeometry(x, "ZUL", COLLAPSED)).toEqual(COLLAPSED);
    await x.tool("xdotool", "key", "ctrl+alt+space");
    expect(await settledGeometry(x, "ZUL", EXPANDED)).toEqual(EXPANDED);
    await x.tool("xdotool", "key", "Escape");
    expect(await settledGeometry(x, "ZUL", COLLAPSED)).toEqual(COLLAPSED);
    // The bar is back at the edge in the narrow window, not left where the wide one had it.
    await waitFor("the bar after collapsing", async () => {
      const edge = await picture({ x: SCREEN.width - 4, y: SCREEN.height / 2, width: 1, height: 1 });
      return reddish(edge.at(0, 0)) ? true : undefined;
    });
  });

  test("the whole 18-pixel strip takes the click, far from the bar too", async () => {
    for (const [px, py] of [
      [SCREEN.width - 16, 40],
      [SCREEN.width - 2, SCREEN.height - 30],
    ]) {
      await x.tool("xdotool", "mousemove", String(px), String(py), "click", "1");
      expect(await settledGeometry(x, "ZUL", EXPANDED), `a click at ${px},${py}`).toEqual(EXPANDED);
      await x.tool("xdotool", "key", "Escape");
      expect(await settledGeometry(x, "ZUL", COLLAPSED)).toEqual(COLLAPSED);
    }
  });

  test("a click on the panel while it opens reaches the page", async () => {
    const places = oracle.page.locator("nav.places");
    const centre = async (name: string): Promise<[number, number]> => {
      const box = await places.getByRole("button", { name, exact: true }).boundingBox();
      if (!box) throw new Error("no places bar");
      return [PANEL_X + Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
    };
    // A chosen tab is filled with the accent's blue, which shows past its label at the left.
    const chosen = async (name: string): Promise<boolean> => {
      const box = await places.getByRole("button", { name, exact: true }).boundingBox();
      if (!box) throw new Error("no places bar");
      const [red = 0, , blue = 0] = (
        await picture({
          x: PANEL_X + Math.round(box.x + 5),
          y: Math.round(box.y + box.height / 2),
          width: 1,
          height: 1,
        })
      ).at(0, 0);
      return blue > red + 40;
    };
    // From the hotkey to the page's first frame at the new size takes a few tens of milliseconds:
    // the clicks land before, during and after it. Each chooses a place other than the last; the
    // panel is left at Home, where it started.
    for (const [delay, name] of [
      ["0.03", "Work"],
      ["0.06", "Home"],
      ["0.1", "Work"],
      ["0.15", "Home"],
      ["0.25", "Work"],
      ["0.4", "Home"],
    ] as const) {
      const [px, py] = await centre(name);
      await x.tool(
        "xdotool",
        "mousemove",
        String(px),
        String(py),
        "key",
        "ctrl+alt+space",
        "sleep",
        delay,
        "click",
        "1",
      );
      expect(await settledGeometry(x, "ZUL", EXPANDED)).toEqual(EXPANDED);
      await waitFor(`${name} chosen by the click ${delay} s after the hotkey`, async () =>
        (await chosen(name)) ? true : undefined,
      );
      await x.tool("xdotool", "key", "Escape");
      expect(await settledGeometry(x, "ZUL", COLLAPSED)).toEqual(COLLAPSED);
    }
  });

  test.runIf(!compositor)(
    "a compositor started or stopped while the panel is open shows or covers the desktop in its margin at once",
    async () => {
      await x.tool("xdotool", "key", "ctrl+alt+space");
      expect(await settledGeometry(x, "ZUL", EXPANDED)).toEqual(EXPANDED);
      // In the margin left of the panel, away from the edge strip and the panel's shadow.
      const margin = async (): Promise<Rgb> => (await picture({ x: PANEL_X + 3, y: 60, width: 1, height: 1 })).at(0, 0);
      const composited = async (): Promise<string> => (await x.tool(X11_CLIENT, "composited")).trim();
      await waitFor("the opaque margin", async () => (distance(await margin(), DESKTOP) > 100 ? true : undefined));
      const manager = spawn("xcompmgr", [], { env: x.env, stdio: "ignore" });
      try {
        await waitFor("xcompmgr to take the screen over", async () =>
          (await composited()) === "yes" ? true : undefined,
        );
        await waitFor("the desktop through the margin", async () =>
          distance(await margin(), DESKTOP) < 60 ? true : undefined,
        );
      } finally {
        await stopChild(manager);
      }
      await waitFor("the compositor gone", async () => ((await composited()) === "no" ? true : undefined));
      await waitFor("the opaque margin again", async () =>
        distance(await margin(), DESKTOP) > 100 ? true : undefined,
      );
      await x.tool("xdotool", "key", "Escape");
      expect(await settledGeometry(x, "ZUL", COLLAPSED)).toEqual(COLLAPSED);
    },
  );

  test("opening shows no black frame before the page has drawn", async () => {
    // The panel's area left of the handle's strip, looked at without pause while the panel opens.
    const area = [PANEL_X, 0, 460 - 18, SCREEN.height].map(String);
    for (let opening = 0; opening < 2; opening++) {
      const watcher = spawn(X11_CLIENT, ["watch", ...area, "1500"], {
        env: x.env,
        stdio: ["ignore", "pipe", "inherit"],
      });
      let said = "";
      watcher.stdout.on("data", (chunk: Buffer) => (said += chunk.toString()));
      const done = new Promise<number | null>((resolve) => watcher.once("exit", resolve));
      await waitFor("the watcher", () => (said.startsWith("ready") ? true : undefined));
      await x.tool("xdotool", "key", "ctrl+alt+space");
      expect(await done).toBe(0);
      const black = Number(said.split("\n")[1]);
      expect(black, `${name}: the share of black in the worst look at the opening panel`).toBeLessThan(0.02);
      expect(await settledGeometry(x, "ZUL", EXPANDED)).toEqual(EXPANDED);
      await x.tool("xdotool", "key", "Escape");
      expect(await settledGeometry(x, "ZUL", COLLAPSED)).toEqual(COLLAPSED);
    }
  });

  test("switching views leaves nothing of the view before behind", async () => {
    await x.tool("xdotool", "key", "ctrl+alt+space");
    expect(await settledGeometry(x, "ZUL", EXPANDED)).toEqual(EXPANDED);
    // Home's hero stands where More's title row will be; the row right of the title is plain.
    const page = oracle.page;
    await oracle.goTo("Home");
    const hero = await page.locator(".home-hero").boundingBox();
    await oracle.goTo("More");
    // The title's text itself, not its heading box, which takes the row's free width.
    const title = await page.locator(".pagetitle h1").evaluate((heading) => {
      const range = document.createRange();
      range.selectNodeContents(heading);
      const box = range.getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height };
    });
    if (!hero || !title) throw new Error("the views are not drawn");
    // From past the title to short of the settings button at the row's right end.
    const left = Math.round(title.x + title.width + 24);
    const plain = {
      x: PANEL_X + left,
      y: Math.round(title.y + 4),
      width: 380 - left,
      height: Math.round(title.height - 8),
    };
    expect(plain.y).toBeGreaterThanOrEqual(Math.round(hero.y) - 4);

    const more = oracle.page.locator("nav.places").getByRole("button", { name: "More", exact: true });
    const place = await more.boundingBox();
    if (!place) throw new Error("no places bar");
    await waitFor("Home's hero in the shell", async () => {
      const shot = await picture({ ...plain, height: 1 });
      return distance(shot.at(0, 0), [238, 242, 251]) > 40 ? true : undefined;
    });
    await x.tool(
      "xdotool",
      "mousemove",
      String(PANEL_X + Math.round(place.x + place.width / 2)),
      String(Math.round(place.y + place.height / 2)),
      "click",
      "1",
    );
    // Once More is drawn, the plain row is one flat colour: no trace of the hero's text or art.
    const flatness = async (): Promise<number> => {
      const shot = await picture(plain);
      const first = shot.at(0, 0);
      let worst = 0;
      for (let py = 0; py < shot.height; py++) {
        for (let px = 0; px < shot.width; px++) worst = Math.max(worst, distance(shot.at(px, py), first));
      }
      return distance(first, [238, 242, 251]) < 30 ? worst : 255;
    };
    const worst = await waitFor(
      "More drawn in the shell",
      async () => {
        const value = await flatness();
        return value < 255 ? value : undefined;
      },
      10_000,
    );
    expect(worst, `${name}: the row right of More's title should be flat`).toBeLessThanOrEqual(2);
  });
  test("a live session's dot is drawn red in the shell, and its red fades and comes back", async () => {
    const request = await shell.simulator.call<{ id: string }>("POST", "/_test/remote-request", {
      viewer_name: "Alex's iPhone",
      requested_mode: "view",
      idle_timeout: 86_400,
    });
    await shell.simulator.call("POST", `/api/remote/${request.id}/decide`, { allow: true, mode: "view" });
    try {
      const now = await settledGeometry(x, "ZUL", EXPANDED, 1000);
      if (JSON.stringify(now) !== JSON.stringify(EXPANDED)) {
        await x.tool("xdotool", "key", "ctrl+alt+space");
        expect(await settledGeometry(x, "ZUL", EXPANDED)).toEqual(EXPANDED);
      }
      const dot = oracle.page.locator(".appr-remote-live .appr-pulse-dot");
      await dot.waitFor();
      const box = await dot.boundingBox();
      if (!box) throw new Error("no dot in the oracle");
      // The shell may lay the strips out a few pixels off the oracle: the dot is looked for around
      // the oracle's place, as the most saturated red there (the card's border is a pale red).
      const around = { x: PANEL_X + Math.round(box.x) - 6, y: Math.round(box.y) - 14, width: 19, height: 35 };
      const full: Rgb = [239, 68, 68];
      const seen: Rgb[] = [];
      await waitFor(
        "the dot's full and faded red",
        async () => {
          const area = await picture(around);
          let reddest: Rgb = [255, 255, 255];
          for (let py = 0; py < area.height; py++) {
            for (let px = 0; px < area.width; px++) {
              const colour = area.at(px, py);
              if (reddish(colour) && (colour[1] ?? 255) < (reddest[1] ?? 255)) reddest = colour;
            }
          }
          seen.push(reddest);
          const fullSeen = seen.some((colour) => distance(colour, full) <= 24);
          const fadedSeen = seen.some((colour) => reddish(colour) && distance(colour, full) >= 40);
          return fullSeen && fadedSeen ? true : undefined;
        },
        10_000,
      ).catch((error: unknown) => {
        throw new Error(`${String(error)}; seen ${JSON.stringify(seen)}`);
      });
    } finally {
      await shell.simulator.call("POST", `/api/remote/${request.id}/end`);
    }
  });
});
