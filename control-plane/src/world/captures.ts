import path from "node:path";
import { screenPng } from "../png.js";
import type { World } from "./world.js";

/** How many capture images are kept; older ones are gone, as on the real machine. */
const KEPT = 8;

export interface ScreenCapture {
  path: string;
  window: { title: string; process: string } | null;
  device: string;
  freshness: string;
  window_not_found: boolean;
  description: string;
  at: number;
}

/** Screen captures: generated images served by name, announced with `screenshot.available`. */
export class Captures {
  private readonly images = new Map<string, Buffer>();
  private count = 0;

  constructor(private readonly world: World) {}

  /** Captures the screen, or the window whose title or process matches `match`. */
  take(match: string | null, device: string, describe: boolean): ScreenCapture {
    const wanted = match?.trim().toLowerCase() ?? "";
    const window = wanted
      ? (this.world.data.screen.windows.find(
          (w) => w.words.some((word) => word === wanted) || w.title.toLowerCase().includes(wanted),
        ) ?? null)
      : null;
    const name = `screen-${Date.now()}-${++this.count}.png`;
    this.images.set(name, screenPng(320, 200, this.count));
    for (const old of [...this.images.keys()].slice(0, Math.max(0, this.images.size - KEPT))) this.images.delete(old);
    const capture: ScreenCapture = {
      path: path.join(this.world.home, "AppData", "ZUL", "captures", name),
      window: window ? { title: window.title, process: window.process } : null,
      device,
      freshness: "just now",
      window_not_found: Boolean(wanted) && !window,
      description: describe
        ? window
          ? `${window.title}: the editor shows an open file with a highlighted function.`
          : "The desktop with Visual Studio Code in front and Chrome behind it."
        : "",
      at: this.world.now(),
    };
    this.world.change("screenshot.available", { ...capture });
    return capture;
  }

  image(name: string): Buffer | undefined {
    return this.images.get(name);
  }
}
