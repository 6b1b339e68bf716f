import { PNG } from "pngjs";
import type { Locator } from "playwright-core";
import type { ShellWindow } from "./shell-window.js";
import { outOfSight, roomOf } from "./sight.js";
import { waitFor } from "./wait.js";

/** How far up or down of the oracle's place the shell's drawing of a target is looked for. */
const SLACK = 40;

interface Greys {
  width: number;
  height: number;
  at(x: number, y: number): number;
}

function greys(bytes: Buffer): Greys {
  const png = PNG.sync.read(bytes);
  return {
    width: png.width,
    height: png.height,
    at: (x, y) => {
      const i = (y * png.width + x) * 4;
      return 0.299 * (png.data[i] ?? 0) + 0.587 * (png.data[i + 1] ?? 0) + 0.114 * (png.data[i + 2] ?? 0);
    },
  };
}

/** The most common grey of a picture: the target's own background. */
function background(picture: Greys): number {
  const counts = new Array<number>(256).fill(0);
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const grey = Math.round(picture.at(x, y));
      counts[grey] = (counts[grey] ?? 0) + 1;
    }
  }
  return counts.indexOf(Math.max(...counts));
}

/**
 * The ink of a picture's rows from `top` for `height` rows, in cells of `cell` columns: how far
 * each cell's pixels are from the background, summed. Cells a few pixels wide forgive the small
 * drift of glyphs along a line between two engines' text shaping.
 */
function inkCells(picture: Greys, top: number, height: number, bg: number, cell: number): number[] {
  const columns = Math.ceil(picture.width / cell);
  const ink = new Array<number>(height * columns).fill(0);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const at = y * columns + Math.floor(x / cell);
      ink[at] = (ink[at] ?? 0) + Math.abs(picture.at(x, top + y) - bg);
    }
  }
  return ink;
}

/** The correlation of two series of the same length, from -1 to 1 (0 when either is flat). */
function correlation(a: number[], b: number[]): number {
  const mean = (v: number[]) => v.reduce((sum, value) => sum + value, 0) / v.length;
  const [ma, mb] = [mean(a), mean(b)];
  let [ab, aa, bb] = [0, 0, 0];
  for (let i = 0; i < a.length; i++) {
    const [da, db] = [(a[i] ?? 0) - ma, (b[i] ?? 0) - mb];
    ab += da * db;
    aa += da * da;
    bb += db * db;
  }
  return aa > 0 && bb > 0 ? ab / Math.sqrt(aa * bb) : 0;
}

export interface Likeness {
  /** How many pixels lower the shell draws the target than the oracle. */
  offset: number;
  /** From -1 to 1: how alike the shell's drawing there is to the oracle's. */
  score: number;
}

/**
 * Where the shell draws what the oracle draws in `box`: the vertical offset at which the shell's
 * window looks most like the oracle's picture of the box, and how alike they are there.
 */
export function likeness(oracle: Buffer, shellBand: Buffer, bandTop: number, boxTop: number, cell = 8): Likeness {
  const want = greys(oracle);
  const band = greys(shellBand);
  const bg = background(want);
  const wanted = inkCells(want, 0, want.height, bg, cell);
  let best: Likeness = { offset: 0, score: -1 };
  for (let top = 0; top + want.height <= band.height; top++) {
    const score = correlation(wanted, inkCells(band, top, want.height, bg, cell));
    if (score > best.score) best = { offset: top + bandTop - boxTop, score };
  }
  return best;
}

/** Below this, the shell's drawing is not the oracle's (a line of other text correlates at ~0.3). */
export const ALIKE = 0.8;

/**
 * Checks that the real shell shows `target` whole and in sight: the oracle (the same page at the
 * window's size, in the same state) must show it in sight, and the shell's window must draw the
 * same picture at a place within the same visible room (the scrolling box it is in, above the
 * places bar). The shell draws on its own time, so it is looked at until it matches.
 */
export async function expectInSightInShell(window: ShellWindow, target: Locator, what: string): Promise<Likeness> {
  await target.waitFor();
  let why = "";
  await waitFor(`${what} in sight in the oracle`, async () =>
    (why = await outOfSight(target)) === "" ? true : undefined,
  ).catch(() => {
    throw new Error(`${what} is out of sight in the oracle: ${why}`);
  });
  const box = await target.boundingBox();
  if (!box) throw new Error(`${what} is not drawn in the oracle`);
  const room = await roomOf(target);
  const page = target.page();
  const clip = {
    x: Math.round(box.x),
    y: Math.round(box.y),
    width: Math.round(box.width),
    height: Math.round(box.height),
  };
  const oracle = await page.screenshot({ clip });
  const bandTop = Math.max(0, clip.y - SLACK);
  const bandBottom = Math.min(page.viewportSize()?.height ?? clip.y + clip.height, clip.y + clip.height + SLACK);
  let last: Likeness = { offset: 0, score: -1 };
  const found = await waitFor(
    `${what} drawn in the shell as in the oracle`,
    async () => {
      const band = await window.picture(what.replace(/\W+/g, "-"), {
        x: clip.x,
        y: bandTop,
        width: clip.width,
        height: bandBottom - bandTop,
      });
      last = likeness(oracle, band, bandTop, clip.y);
      return last.score >= ALIKE ? last : undefined;
    },
    10_000,
  ).catch(() => {
    throw new Error(`the shell does not draw ${what} where it belongs (best ${JSON.stringify(last)})`);
  });
  const [top, bottom] = [clip.y + found.offset, clip.y + found.offset + clip.height];
  if (top < room.top - 1 || bottom > room.bottom + 1) {
    throw new Error(
      `the shell draws ${what} at ${top}–${bottom} px, out of its room ${Math.round(room.top)}–${Math.round(room.bottom)} px`,
    );
  }
  return found;
}
