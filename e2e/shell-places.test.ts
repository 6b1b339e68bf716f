import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import QRCode from "qrcode";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Locator } from "playwright-core";
import { Panel, type SeenRequest } from "./support/panel.js";
import { readQrCode } from "./support/qr.js";
import { CONTROL_PLANE, type RunningSimulator } from "./support/simulator.js";
import { waitFor } from "./support/wait.js";
import type { XServer } from "./support/xserver.js";
import { ShellWindow, startShellStack, type Box, type ShellStack } from "./support/shell-window.js";

// The real shell under Xvfb, driven by clicks placed by the same page laid out in Chromium (see
// `ShellWindow`). The screen is tall enough for the More page to fit, so nothing needs scrolling.
const SCREEN = { width: 1280, height: 1400 };
const PANEL = { x: SCREEN.width - 460, width: 460 };

let shellStack: ShellStack;
let x: XServer;
let simulator: RunningSimulator;
let oracle: Panel;
let home: string;
let shellWindow: ShellWindow;

beforeAll(async () => {
  shellStack = await startShellStack(SCREEN);
  ({ x, simulator, home, window: shellWindow } = shellStack);
  oracle = await Panel.openOnline(shellStack.stack, { width: PANEL.width, height: SCREEN.height });
}, 90_000);

afterAll(async () => {
  await shellStack?.stop();
});

const clickBoth = (target: Locator, what: string, expected: (request: SeenRequest) => boolean) =>
  shellWindow.clickBoth(target, what, expected);
const clickPlaceBoth = (target: Locator) => shellWindow.chooseTab(target);
const shellPicture = (box: Box) => shellWindow.picture("shot", box);

test("a copy saved from the files place lands in Downloads with its bytes, and a second never overwrites it", async () => {
  const page = oracle.page;
  await clickPlaceBoth(page.locator("nav.places").getByRole("button", { name: "More", exact: true }));
  await clickBoth(
    page.getByRole("button", { name: /^Files/ }),
    "the files place",
    (r) => r.path === "/api/files/drives",
  );
  const body = page.locator('[data-overlay="files"]');
  await clickBoth(
    body.getByRole("button", { name: "Downloads" }),
    "the Downloads listing",
    (r) => r.path === "/api/files/list" && r.query.includes("Downloads"),
  );
  const button = body.getByRole("button", { name: "Download quarterly-report.csv" });
  const bytes = "quarter;revenue\nQ1;12000\nQ2;15500\nQ3;14100\n";
  const downloads = path.join(home, "Downloads");
  const saved = (name: string) =>
    waitFor(`${name} in Downloads`, async () => {
      const names = await readdir(downloads).catch(() => [] as string[]);
      return names.includes(name) ? readFile(path.join(downloads, name), "utf8") : undefined;
    });

  // Chromium saves its own copies elsewhere; only the shell's land in this home's Downloads.
  const copy = (r: SeenRequest) => r.path === "/api/files/download";
  await clickBoth(button, "a copy", copy);
  expect(await saved("quarterly-report.csv")).toBe(bytes);
  await clickBoth(button, "a second copy", copy);
  expect(await saved("quarterly-report (1).csv")).toBe(bytes);
  expect(await readFile(path.join(downloads, "quarterly-report.csv"), "utf8")).toBe(bytes);
  expect((await readdir(downloads)).sort()).toEqual(["quarterly-report (1).csv", "quarterly-report.csv"]);
});

test("hostile QR markup in the real shell: nothing runs, nothing is fetched, the code scans", async () => {
  const link = "zul://pair?code=SHELLQ&kind=new";
  const clean = await QRCode.toString(link, { type: "svg", margin: 1, errorCorrectionLevel: "H" });
  const beacon = `${CONTROL_PLANE}/api/qr-beacon`;
  const hostile = clean
    .replace("<svg ", `<svg onload="fetch('${beacon}/onload')" `)
    .replace(
      "</svg>",
      `<script>fetch('${beacon}/script')</script>` +
        `<foreignObject width="1" height="1"><iframe xmlns="http://www.w3.org/1999/xhtml" src="${beacon}/frame"></iframe></foreignObject>` +
        `<image href="${beacon}/image" width="1" height="1"/></svg>`,
    );
  await simulator.call("POST", "/_test/faults", {
    method: "POST",
    path: "/api/devices/pairing",
    status: 200,
    body: { kind: "new", code: "SHELLQ", expires_in: 600, qr_svg: hostile },
  });
  const page = oracle.page;
  await clickBoth(page.getByRole("button", { name: "Devices", exact: true }), "the devices sheet", (r) =>
    r.path.startsWith("/api/devices/log"),
  );
  await clickBoth(
    page.getByRole("button", { name: "Show the New device QR code" }),
    "a pairing code",
    (r) => r.path === "/api/devices/pairing",
  );
  const code = page.getByRole("img", { name: "New device QR code" });
  await code.waitFor();
  const box = await code.boundingBox();
  if (!box) throw new Error("no code drawn");
  const read = await waitFor("the code read from the shell's window", async () => {
    return readQrCode(await shellPicture(box)) ?? undefined;
  });
  expect(read).toBe(link);
  const seen = await simulator.call<SeenRequest[]>("GET", "/_test/requests");
  expect(seen.filter((r) => r.path.startsWith("/api/qr-beacon"))).toEqual([]);
  await simulator.call("DELETE", "/_test/faults");
  await page.getByRole("button", { name: "Close devices" }).click();
  await x.tool("xdotool", "key", "Escape");
});
