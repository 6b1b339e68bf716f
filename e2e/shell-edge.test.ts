import { mkdir, rm } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { Panel } from "@zul/test-support/panel";
import { NORMAL_WIDTH, startShellStack, type Box, type ShellStack } from "@zul/test-support/shell-window";
import { REPO_ROOT } from "@zul/test-support/paths";
import { distance, reddish, screenPicture, type Picture } from "@zul/test-support/screen-pixels";
import { waitFor } from "@zul/test-support/wait";

// The real shell under Xvfb, looked at pixel by pixel where it meets the rest of the screen: the
// collapsed window's left border, the bar's rounded corners, a tooltip at the screen's edge. The desktop behind
// it is one colour that nothing in the panel uses.
const SCREEN = { width: 1000, height: 700 };
const DESKTOP = [255, 0, 255];
const PICTURES = path.join(REPO_ROOT, "build", "shots", "shell-edge");

const picture = (shell: ShellStack, box: Box): Promise<Picture> => screenPicture(shell, "edge", box);

beforeAll(async () => {
  await rm(PICTURES, { recursive: true, force: true });
  await mkdir(PICTURES, { recursive: true });
});

describe("the collapsed handle's glow with a compositor", () => {
  let shell: ShellStack;
  const strip = { x: SCREEN.width - 18, y: 0, width: 18, height: SCREEN.height };

  beforeAll(async () => {
    // The seeded approval keeps the handle red, pulsing and glowing.
    shell = await startShellStack(
      SCREEN,
      PICTURES,
      {},
      { compositor: true, desktop: "ff00ff", keepApprovals: true, collapsed: true },
    );
  }, 90_000);

  afterAll(async () => {
    await shell?.stop();
  });

  /**
   * What is wrong at the window's left border in a picture of the strip with the bar `width`
   * pixels wide at the edge (undefined while the bar is not that wide yet).
   */
  function glowFaults(shot: Picture, width: number): string[] | undefined {
    const rows: number[] = [];
    for (let row = 0; row < shot.height; row++) if (reddish(shot.at(17, row))) rows.push(row);
    const middle = rows[Math.floor(rows.length / 2)];
    if (rows.length < 80 || middle === undefined) return undefined;
    const left = 18 - width;
    const inside = reddish(shot.at(left, middle)) && distance(shot.at(left, middle), shot.at(17, middle)) < 8;
    if (!inside || distance(shot.at(left - 1, middle), shot.at(17, middle)) < 20) return undefined;
    const faults: string[] = [];
    // The window's left column is the desktop on every row: no cut edge of the glow there.
    for (let row = 0; row < shot.height; row++) {
      if (distance(shot.at(0, row), DESKTOP) > 2) faults.push(`the glow reaches the border on row ${row}`);
    }
    // The glow is there beside the bar and fades toward the border, column by column.
    const fade = Array.from({ length: left }, (_, column) => distance(shot.at(column, middle), DESKTOP));
    if ((fade.at(-1) ?? 0) <= 20) faults.push(`no glow beside the bar: ${JSON.stringify(fade)}`);
    for (let column = 1; column < left; column++) {
      if ((fade[column] ?? 0) < (fade[column - 1] ?? 0) - 1)
        faults.push(`the glow does not fade: ${JSON.stringify(fade)}`);
    }
    return faults;
  }

  // Collapsed the bar is 8 px wide with 10 px of room for the glow; hovered, 14 px with 4.
  test.each([
    ["at rest", 8, false],
    ["hovered", 14, true],
  ])("%s, the glow thins out to nothing inside the 18-pixel window", async (_name, width, hover) => {
    if (hover) await shell.x.tool("xdotool", "mousemove", String(SCREEN.width - 2), String(SCREEN.height / 2));
    try {
      // The bar pulses: pictures of it are looked at until one shows it clean, or the last one's faults.
      let last: string[] = [];
      const faults = await waitFor(`the bar ${width} px wide, its glow faded out short of the border`, async () => {
        last = glowFaults(await picture(shell, strip), width) ?? ["the bar never showed at that width"];
        return last.length === 0 ? last : undefined;
      }).catch(() => last);
      expect(faults.slice(0, 6), `${faults.length} faults`).toEqual([]);
    } finally {
      if (hover) await shell.x.tool("xdotool", "mousemove", "10", "10");
    }
  });
});

describe("the collapsed handle at scale 2 without a compositor", () => {
  let shell: ShellStack;
  // At scale 2 the 18-pixel strip is 36 screen pixels wide.
  const strip = { x: SCREEN.width - 36, y: 0, width: 36, height: SCREEN.height };

  beforeAll(async () => {
    // No approval waits: the bar is still, drawn once by GTK (a pulse's frames are filled whole).
    shell = await startShellStack(SCREEN, PICTURES, {}, { desktop: "ff00ff", collapsed: true, scale: 2 });
  }, 90_000);

  afterAll(async () => {
    await shell?.stop();
  });

  /** What is off in a picture of the strip: pixels of neither the desktop nor the bar's colour. */
  function barFaults(shot: Picture): string[] | undefined {
    const rows: number[] = [];
    for (let row = 0; row < shot.height; row++) if (distance(shot.at(35, row), DESKTOP) > 0) rows.push(row);
    // 76 logical pixels tall, 16 screen pixels wide.
    if (rows.length < 150 || rows.length > 154) return undefined;
    const faults: string[] = [];
    const widths: number[] = [];
    for (const row of rows) {
      const bar = shot.at(35, row);
      if (Math.max(...bar) < 100) faults.push(`${bar.join(" ")} at the edge on row ${row}`);
      let width = 0;
      for (let column = 0; column < 36; column++) {
        const rgb = shot.at(column, row);
        if (distance(rgb, DESKTOP) === 0) continue;
        width++;
        if (distance(rgb, bar) > 2) faults.push(`${rgb.join(" ")} at ${column},${row} in a bar of ${bar.join(" ")}`);
      }
      widths.push(width);
    }
    // Rounded: the end rows are narrower than the middle, which is the full 16 pixels.
    const [first = 0, last = 0] = [widths[0], widths.at(-1)];
    if (Math.max(...widths) !== 16 || first >= 12 || last >= 12) faults.push(`row widths ${JSON.stringify(widths)}`);
    return faults;
  }

  test("the bar is one solid colour up to its rounded outline: no black or half-blended pixel", async () => {
    let last: string[] = [];
    const faults = await waitFor("the bar whole and clean at the screen edge", async () => {
      last = barFaults(await picture(shell, strip)) ?? ["the bar never showed 76 logical pixels tall"];
      return last.length === 0 ? last : undefined;
    }).catch(() => last);
    expect(faults.slice(0, 6), `${faults.length} faults`).toEqual([]);
  });
});

describe("a long tooltip of the open panel at the screen's right edge", () => {
  let shell: ShellStack;
  let oracle: Panel;

  beforeAll(async () => {
    shell = await startShellStack(SCREEN, PICTURES, {}, { desktop: "ff00ff" });
    oracle = await Panel.openOnline(shell.stack, { width: NORMAL_WIDTH, height: SCREEN.height });
  }, 90_000);

  afterAll(async () => {
    await oracle?.close();
    await shell?.stop();
  });

  /** The shell's windows on the screen other than the panel's: its tooltip, once one shows. */
  async function shownPopups(): Promise<Box[]> {
    const tree = await shell.x.tool("xwininfo", "-root", "-children");
    const popups: Box[] = [];
    for (const [, id = "", width, height, x, y] of tree.matchAll(
      /^\s+(0x[0-9a-f]+) "zul-desktop": .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/gm,
    )) {
      const box = { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
      if (box.width <= 10 || box.height <= 10) continue;
      if ((await shell.x.tool("xwininfo", "-id", id)).includes("IsViewable")) popups.push(box);
    }
    return popups;
  }

  test("stays on the monitor", async () => {
    // The settings button, near the screen's right edge: its tooltip shows while the pointer rests.
    const settingsButton = oracle.page.getByTitle("Theme, pause and mind");
    await settingsButton.click();
    const [sx, sy] = await shell.window.centre(settingsButton, "the settings button");
    await shell.window.click(sx, sy);
    await waitFor("the settings button's tooltip", async () => ((await shownPopups()).length > 0 ? true : undefined));
    const pause = oracle.page.getByTitle(/^Stops new work everywhere/);
    const [px, py] = await shell.window.centre(pause, "the Pause button");
    const [left, top] = [shell.window.left + px, py];
    // From one tooltip to the next GTK places the new one at once; the sheet's Pause button, at
    // the panel's right, has two lines of 580 px.
    const tooltip = await waitFor("the Pause button's tooltip", async () => {
      for (let step = 10; step >= 0; step--) {
        await shell.x.tool("xdotool", "mousemove", String(left - 3 * step), String(top));
      }
      return waitFor("a tooltip shown", async () => (await shownPopups()).find((box) => box.width > 300), 3000).catch(
        () => undefined,
      );
    });
    expect(tooltip.x, JSON.stringify(tooltip)).toBeGreaterThanOrEqual(0);
    expect(tooltip.x + tooltip.width, JSON.stringify(tooltip)).toBeLessThanOrEqual(SCREEN.width);
    // Below the pointer, as GTK puts it.
    expect(tooltip.y).toBeGreaterThan(top);
    await shell.x.tool("xdotool", "mousemove", String(SCREEN.width - 40), String(SCREEN.height - 40));
  });
});
