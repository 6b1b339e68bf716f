import { PNG } from "pngjs";
import type { Box, ShellStack } from "./shell-window.js";

/** Red, green and blue from 0 to 255. */
export type Rgb = number[];

/** A part of the screen, read pixel by pixel. */
export interface Picture {
  width: number;
  height: number;
  at(x: number, y: number): Rgb;
}

/** How far apart two colours are: the largest difference of one of their parts. */
export const distance = (a: Rgb, b: Rgb): number => Math.max(...a.map((part, i) => Math.abs(part - (b[i] ?? 0))));

/** A red like the status colour's: much more red than green, and not a magenta desktop. */
export const reddish = ([red = 0, green = 0, blue = 0]: Rgb): boolean => red > green + 60 && red > blue + 40;

/**
 * `box` of the screen (not of the window: the handle's window is narrower than the panel's), kept
 * as the picture called `name` for whoever looks into a failure.
 */
export async function screenPicture(shell: ShellStack, name: string, box: Box): Promise<Picture> {
  const png = PNG.sync.read(await shell.window.picture(name, { ...box, x: box.x - shell.window.left }));
  return {
    width: png.width,
    height: png.height,
    at: (px, py) => {
      const i = (py * png.width + px) * 4;
      return [png.data[i] ?? 0, png.data[i + 1] ?? 0, png.data[i + 2] ?? 0];
    },
  };
}
