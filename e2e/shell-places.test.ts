import { open, readFile, readdir, rm, stat } from "node:fs/promises";
import path from "node:path";
import QRCode from "qrcode";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Locator } from "playwright-core";
import { Panel, type SeenRequest } from "@zul/test-support/panel";
import { readQrCode } from "@zul/test-support/qr";
import { CONTROL_PLANE, type RunningSimulator } from "@zul/test-support/simulator";
import { waitFor } from "@zul/test-support/wait";
import type { XServer } from "@zul/test-support/xserver";
import { ShellWindow, startShellStack, type Box, type ShellStack } from "@zul/test-support/shell-window";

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
      // Written as it comes: the copy is done once all of it is there.
      const content = names.includes(name) ? await readFile(path.join(downloads, name), "utf8") : "";
      return content.length >= bytes.length ? content : undefined;
    });

  // Chromium saves its own copies elsewhere; only the shell's land in this home's Downloads. The
  // shell fetches them itself: its requests carry the token and no page origin.
  const there = (name: string) => async () => (await readdir(downloads).catch(() => [] as string[])).includes(name);
  await shellWindow.clickUntil(button, "a copy", there("quarterly-report.csv"));
  expect(await saved("quarterly-report.csv")).toBe(bytes);
  await shellWindow.clickUntil(button, "a second copy", there("quarterly-report (1).csv"));
  expect(await saved("quarterly-report (1).csv")).toBe(bytes);
  const fetched = (await shellWindow.seenRequests()).filter((r) => r.path === "/api/files/download" && !r.origin);
  expect(fetched.map((r) => r.authorised)).toEqual([true, true]);
  expect(await readFile(path.join(downloads, "quarterly-report.csv"), "utf8")).toBe(bytes);
  expect((await readdir(downloads)).sort()).toEqual(["quarterly-report (1).csv", "quarterly-report.csv"]);
});

/** The peak resident memory (VmHWM) of each process of the shell's web engine, by kind, in bytes. */
async function enginePeaks(home: string): Promise<Map<string, number>> {
  const facts = new Map<number, { name: string; parent: number; status: string; environ: string }>();
  for (const entry of await readdir("/proc").catch(() => [] as string[])) {
    if (!/^\d+$/.test(entry)) continue;
    const [stat, status, environ] = await Promise.all([
      readFile(`/proc/${entry}/stat`, "utf8").catch(() => ""),
      readFile(`/proc/${entry}/status`, "utf8").catch(() => ""),
      readFile(`/proc/${entry}/environ`, "utf8").catch(() => ""),
    ]);
    const parsed = /^\d+ \((.*)\) \S+ (\d+)/.exec(stat);
    if (parsed) facts.set(Number(entry), { name: parsed[1] ?? "", parent: Number(parsed[2]), status, environ });
  }
  // The shell is known by its home; its engine's processes descend from it (through a sandbox).
  const shells = [...facts].filter(([, f]) => f.name.startsWith("zul-desktop") && f.environ.includes(`HOME=${home}\0`));
  const ofShell = (pid: number): boolean => {
    for (let at = facts.get(pid)?.parent ?? 0; at > 1; at = facts.get(at)?.parent ?? 0) {
      if (shells.some(([shell]) => shell === at)) return true;
    }
    return false;
  };
  const peaks = new Map<string, number>();
  for (const [pid, f] of facts) {
    if (!f.name.startsWith("WebKit") || !ofShell(pid)) continue;
    const kind = f.name.startsWith("WebKitWeb") ? "web" : f.name.startsWith("WebKitNet") ? "network" : f.name;
    const kb = Number(/VmHWM:\s+(\d+) kB/.exec(f.status)?.[1] ?? 0);
    peaks.set(kind, Math.max(peaks.get(kind) ?? 0, kb * 1024));
  }
  return peaks;
}

test("a 300 MB copy is fetched by the shell and written as it comes: the page's process never holds it", async () => {
  const page = oracle.page;
  const { places } = await simulator.call<{ places: { name: string; path: string }[] }>("GET", "/api/files/drives");
  const folder = places.find((place) => place.name === "Downloads")?.path ?? "";
  const size = 300 * 1024 * 1024;
  // A sparse file: 300 MB to read, none of it on the disk.
  const big = await open(path.join(folder, "big-export.bin"), "w");
  await big.truncate(size);
  await big.close();
  const body = page.locator('[data-overlay="files"]');
  // The listing read again (hidden files shown) holds the new file.
  await clickBoth(
    body.getByRole("button", { name: "Hidden" }),
    "the listing read again",
    (r) => r.path === "/api/files/list" && r.query.includes("show_hidden=true"),
  );
  const before = await enginePeaks(home);
  const saved = path.join(home, "Downloads", "big-export.bin");
  const started = process.cpuUsage();
  // Clicked in the shell alone: the oracle would fetch the 300 MB itself.
  await shellWindow.clickUntil(
    body.getByRole("button", { name: "Download big-export.bin" }),
    "the copy under way",
    async () => (await stat(saved).catch(() => null)) !== null,
    false,
  );
  await waitFor("the whole copy on disk", async () => ((await stat(saved)).size === size ? true : undefined), 120_000);
  const after = await enginePeaks(home);
  const growth = (kind: string) => (after.get(kind) ?? 0) - (before.get(kind) ?? 0);
  const mb = (bytes: number) => Math.round(bytes / 1024 / 1024);
  console.log(
    `300 MB copy through the shell: the page's process peak grew ${mb(growth("web"))} MB ` +
      `(from ${mb(before.get("web") ?? 0)} MB), the network process's ${mb(growth("network"))} MB; ` +
      `the test's own CPU ${Math.round(process.cpuUsage(started).user / 1000)} ms`,
  );
  expect(before.get("web")).toBeGreaterThan(0);
  expect(growth("web")).toBeLessThan(64 * 1024 * 1024);
  expect(growth("network")).toBeLessThan(64 * 1024 * 1024);
  // Every byte came, and none was written twice.
  const copy = await open(saved, "r");
  const tail = Buffer.alloc(16);
  await copy.read(tail, 0, 16, size - 16);
  await copy.close();
  expect(tail.equals(Buffer.alloc(16))).toBe(true);
  await rm(saved);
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
