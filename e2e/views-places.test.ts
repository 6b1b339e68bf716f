import { readFile } from "node:fs/promises";
import { networkInterfaces } from "node:os";
import QRCode from "qrcode";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { readQrCode } from "@zul/test-support/qr";
import { CONTROL_PLANE } from "@zul/test-support/simulator";
import { focusedName, tabTo as tabToIn } from "@zul/test-support/keyboard";
import { usePanelPerTest } from "@zul/test-support/views";
import { waitFor } from "@zul/test-support/wait";
import type { Device, WorldData } from "@zul/control-plane/test-types";
import { phoneAddress } from "@zul/control-plane/phone-address";

const open = usePanelPerTest({ clock: true });
const sim = <T = unknown>(method: string, path: string, body?: unknown) =>
  open.stack.simulator.call<T>(method, path, body);

const world = () => sim<WorldData>("GET", "/_test/world");

/** The seeded devices and a fifth: another laptop whose name is not plain ASCII. */
async function fiveDevices(): Promise<Device[]> {
  const { devices } = await world();
  const anna: Device = {
    ...(devices.find((d) => d.name === "ALEX-LAPTOP") as Device),
    id: "dev-anna",
    name: "Anna’s laptop",
    zul_address: "100.64.0.12:8765",
  };
  const five = [...devices, anna];
  await sim("PUT", "/_test/world/devices", five);
  return five;
}

const page = (): Page => open.panel.page;
const sheet = () => page().locator("section.sheet");

async function openDevices(count: number): Promise<void> {
  await page().getByRole("button", { name: "Devices", exact: true }).click();
  await sheet()
    .getByRole("heading", { name: `Devices · ${count} of 5` })
    .waitFor();
}

async function chooseActing(name: string): Promise<void> {
  const row = sheet().getByRole("menuitemradio", { name: new RegExp(`^${name}`) });
  await row.click();
  await waitFor(`${name} acting`, async () => ((await row.getAttribute("aria-checked")) === "true" ? true : undefined));
}

/** The page's requests since `after` (an index into the simulator's log). */
async function requestsSince(after: number) {
  return (await open.panel.requests()).slice(after);
}

/** The drawn code read back from a screenshot of its box. */
async function scanned(label: string): Promise<string | null> {
  const box = page().getByRole("img", { name: label });
  await box.locator("img.pair-qr-img").evaluate((image: HTMLImageElement) => image.decode());
  return readQrCode(await box.screenshot());
}

describe("the devices sheet", () => {
  test("five devices; choose another computer, hand the work over, remove a phone and read it in the log", async () => {
    await fiveDevices();
    await openDevices(5);
    expect(await sheet().getByRole("menuitemradio").count()).toBe(5);

    await chooseActing("ALEX-LAPTOP");
    const header = page().getByRole("button", { name: "Devices", exact: true });
    expect(await header.getAttribute("title")).toBe("Acting on ALEX-LAPTOP (100.64.0.11:8765) — devices and pairing");
    const mark = (await open.panel.requests()).length;
    await sheet().getByRole("button", { name: "Refresh" }).click();
    const later = await waitFor("requests after the choice", async () => {
      const seen = await requestsSince(mark);
      return seen.some((r) => r.path === "/api/devices/log") ? seen : undefined;
    });
    expect(later.filter((r) => r.authorised).every((r) => r.target === "ALEX-LAPTOP")).toBe(true);

    await sheet().getByRole("button", { name: "Continue on ALEX-DESKTOP" }).click();
    await sheet()
      .getByText(/^Continued on ALEX-DESKTOP · /)
      .waitFor();
    const working = (await world()).tasks.filter((t) => t.state === "EXECUTING" && t.workspace);
    expect(working[0]?.device).toBe("ALEX-DESKTOP");

    const asked: string[] = [];
    page().once("dialog", (dialog) => {
      asked.push(dialog.message());
      void dialog.accept();
    });
    await sheet().getByRole("menuitem", { name: "Remove Pixel 8" }).click();
    await sheet()
      .getByRole("menuitemradio", { name: /^Pixel 8/ })
      .waitFor({ state: "detached" });
    expect(asked).toEqual(["Remove Pixel 8 (dev-pixel)? It will need a new QR code to come back."]);
    await sheet().getByRole("heading", { name: "Devices · 4 of 5" }).waitFor();
    await sheet().getByRole("button", { name: "Refresh" }).click();
    const first = sheet().locator(".dev-log-table tbody tr").first();
    await first.getByText("Removed", { exact: true }).waitFor();
    expect(await first.locator("td").nth(2).innerText()).toBe("Pixel 8 (removed)");
    // At the panel's width every column of the log is in view, the last ones included.
    const fit = await sheet()
      .locator(".dev-log-table")
      .evaluate((box) => {
        const right = box.getBoundingClientRect().right;
        return {
          overflow: box.scrollWidth - box.clientWidth,
          outside: [...box.querySelectorAll("th")].filter((th) => th.getBoundingClientRect().right > right + 0.5)
            .length,
        };
      });
    expect(fit).toEqual({ overflow: 0, outside: 0 });

    await page().keyboard.press("Escape");
    await sheet().waitFor({ state: "detached" });
    expect(await open.panel.isOpen()).toBe(true);
  });

  test("a computer named “Anna’s laptop” can act and every request still works", async () => {
    await fiveDevices();
    await openDevices(5);
    await chooseActing("Anna’s laptop");
    expect(await page().getByRole("button", { name: "Devices", exact: true }).getAttribute("title")).toBe(
      "Acting on Anna’s laptop (100.64.0.12:8765) — devices and pairing",
    );
    const mark = (await open.panel.requests()).length;
    await sheet().getByRole("button", { name: "Continue on ALEX-DESKTOP" }).click();
    await sheet()
      .getByText(/^Continued on ALEX-DESKTOP/)
      .waitFor();
    await sheet().getByRole("button", { name: "Close devices" }).click();

    await open.panel.goTo("More");
    await page()
      .getByRole("button", { name: /^Reports/ })
      .click();
    await page().getByRole("button", { name: "Report", exact: true }).click();
    await page().locator('[data-overlay="reports"] pre.out').waitFor();
    await page().getByRole("button", { name: "Read aloud" }).click();
    await waitFor("the report spoken", async () => ((await world()).voice.spoken.length ? true : undefined));
    await open.panel.goTo("Home");
    await open.panel.goTo("Work");

    expect(await page().locator(".err").count()).toBe(0);
    expect(await open.panel.strips()).toEqual([]);
    const seen = (await requestsSince(mark)).filter((r) => r.authorised);
    expect(seen.map((r) => r.path)).toEqual(
      expect.arrayContaining(["/api/handoff", "/api/reports", "/api/voice/speak"]),
    );
    expect(new Set(seen.map((r) => r.target))).toEqual(new Set(["Anna’s laptop"]));
  });
});

describe("the acting computer goes away", () => {
  const NOTICE = "ALEX-LAPTOP was removed — acting on This PC again";

  test("removing it goes back to This PC, says so once, and an approval added afterwards shows after its one event", async () => {
    const { devices, approvals: seeded } = await world();
    await sim("PUT", "/_test/world/approvals", []);
    const here = devices.find((d) => d.self) as Device;
    await openDevices(devices.length);
    await chooseActing("ALEX-LAPTOP");
    page().once("dialog", (dialog) => void dialog.accept());
    await sheet().getByRole("menuitem", { name: "Remove ALEX-LAPTOP" }).click();
    await sheet()
      .getByRole("menuitemradio", { name: /^ALEX-LAPTOP/ })
      .waitFor({ state: "detached" });
    await sheet().getByText(NOTICE).waitFor();
    await sheet()
      .getByRole("menuitemradio", { name: new RegExp(`^${here.name}`), checked: true })
      .waitFor();
    expect(await page().getByRole("button", { name: "Devices", exact: true }).getAttribute("title")).toBe(
      `Acting on ${here.name} (${here.zul_address}) — devices and pairing`,
    );
    await sheet().getByRole("button", { name: "Close devices" }).click();
    // The page draws once a frame: the sheet, and its copy of the notice, go with the next one.
    await sheet().waitFor({ state: "detached" });
    expect((await open.panel.strips()).filter((text) => text.startsWith(NOTICE))).toHaveLength(1);

    const mark = (await open.panel.requests()).length;
    const approval = { ...seeded[0], id: "appr-after", target: "After the laptop left" };
    // One collection replaced: one event.
    await sim("PUT", "/_test/world/approvals", [approval]);
    await page().getByText("After the laptop left").first().waitFor();
    const after = (await requestsSince(mark)).filter((r) => r.authorised && r.path.startsWith("/api/"));
    expect(after.length).toBeGreaterThan(0);
    expect(after.every((r) => r.target === null)).toBe(true);
    // Said once: dismissed, it does not come back.
    await page().locator(".strip").getByRole("button", { name: "OK" }).click();
    await page().locator(".strip").getByText(NOTICE).waitFor({ state: "detached" });
  });
});

describe("pairing", () => {
  test("a New device code scans, renews every two minutes; Add to existing counts down; a saved code expires", async () => {
    await openDevices(4);
    await sheet().getByRole("button", { name: "Show the New device QR code" }).click();
    const first = await waitFor("a readable code", () => scanned("New device QR code").then((t) => t ?? undefined));
    const code = await sheet().locator(".pair-code .pair-code-digits").innerText();
    expect(first).toMatch(new RegExp(`^zul://pair\\?code=${code}&kind=new&`));
    const chip = sheet().locator(".pair-code .chip");
    expect(await chip.innerText()).toMatch(/^refreshes in [12]:\d\d$/);

    await page().clock.runFor(120_000);
    await waitFor("a renewed code", async () =>
      (await sheet().locator(".pair-code .pair-code-digits").innerText()) !== code ? true : undefined,
    );
    expect((await open.panel.requests()).filter((r) => r.path === "/api/devices/pairing")).toHaveLength(2);

    await sheet().getByRole("tab", { name: "Add to existing" }).click();
    await sheet().getByRole("img", { name: "Add to existing QR code" }).waitFor();
    expect(await chip.innerText()).toMatch(/^expires in (3:00|2:59)$/);
    expect(await sheet().getByRole("button", { name: "Download QR code" }).count()).toBe(0);
    const joinCode = await sheet().locator(".pair-code .pair-code-digits").innerText();
    await page().clock.runFor(180_000);
    await chip.getByText("expired").waitFor();
    // The control plane's own clock: the code no longer pairs once its time is up there too.
    await sim("POST", "/_test/advance", { seconds: 181 });
    const claim = await fetch(`${CONTROL_PLANE}/api/devices/pairing/claim`, {
      method: "POST",
      headers: { Authorization: `Bearer ${open.stack.simulator.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ code: joinCode, name: "Late phone" }),
    });
    expect(claim.status).toBe(410);

    await sheet().getByRole("tab", { name: "New device" }).click();
    await sheet().getByRole("img", { name: "New device QR code" }).waitFor();
    await sheet().getByRole("button", { name: "Download QR code" }).click();
    const note = sheet().locator("[data-saved-note]");
    await note.waitFor();
    expect(await note.innerText()).toMatch(
      /^Saved to zul-pairing-[A-Z2-9]{6}\.png in Downloads\. Send it to the other device and choose it with Choose from photos — works once, for another [12]:\d\d\.$/,
    );
    await page().clock.runFor(120_000);
    await sheet().getByText("That downloaded QR code has expired. Download a new one.").waitFor();
  });

  test("hostile QR markup runs nothing and fetches nothing, and the code still scans", async () => {
    const link = "zul://pair?code=HOSTIL&kind=new";
    const clean = await QRCode.toString(link, { type: "svg", margin: 1, errorCorrectionLevel: "H" });
    const beacon = `${CONTROL_PLANE}/api/qr-beacon`;
    const hostile = clean
      .replace("<svg ", '<svg onload="window.__owned=1" ')
      .replace(
        "</svg>",
        `<script>window.__owned=2</script>` +
          `<foreignObject width="1" height="1"><iframe xmlns="http://www.w3.org/1999/xhtml" src="${beacon}/frame"></iframe></foreignObject>` +
          `<image href="${beacon}/image" width="1" height="1"/><a href="javascript:window.__owned=3"><rect width="1" height="1"/></a></svg>`,
      );
    await sim("POST", "/_test/faults", {
      method: "POST",
      path: "/api/devices/pairing",
      status: 200,
      body: { kind: "new", code: "HOSTIL", expires_in: 600, qr_svg: hostile },
    });
    await openDevices(4);
    await sheet().getByRole("button", { name: "Show the New device QR code" }).click();
    expect(await waitFor("a readable code", () => scanned("New device QR code").then((t) => t ?? undefined))).toBe(
      link,
    );
    await page().getByRole("img", { name: "New device QR code" }).click();
    expect(await page().evaluate(() => (window as unknown as { __owned?: number }).__owned)).toBeUndefined();
    expect(await page().locator("script:not([src]), iframe, foreignObject, svg[onload]").count()).toBe(0);
    expect((await open.panel.requests()).filter((r) => r.path.startsWith("/api/qr-beacon"))).toEqual([]);
  });
});

describe("the phone app", () => {
  test("the phone sheet shows the code, its served address and size line, and closes", async () => {
    await page().getByRole("button", { name: "Get ZUL on your phone" }).click();
    const card = page().locator(".pair-phone-app");
    const url = await card.locator(".pair-app-url").innerText();
    // The link names the address a phone could reach this machine at; the test's own network has
    // none but the loopback, where the simulator serves it.
    const host = phoneAddress(networkInterfaces()) ?? "127.0.0.1";
    expect(url).toMatch(new RegExp(`^http://${host.replace(/\./g, "\\.")}:8765/apk/[\\w-]+$`));
    expect(await card.locator(".pair-app-size").innerText()).toBe(
      "18.0 MB · built 3d ago · single use, expires in 15 minutes",
    );
    expect(await waitFor("a readable code", () => scanned("Phone app QR code").then((t) => t ?? undefined))).toBe(url);
    // Fetched at the loopback whatever the link names: tests send nothing beyond this machine.
    const served = await fetch(`${CONTROL_PLANE}${new URL(url).pathname}`);
    expect([served.status, (await served.arrayBuffer()).byteLength]).toEqual([200, 18_874_368]);

    await card.getByRole("button", { name: "Close" }).click();
    await page().locator("section.sheet").waitFor({ state: "detached" });
    expect(await open.panel.isOpen()).toBe(true);
  });
});

describe("More and Files", () => {
  test("the figures match the world; browse a drive, a folder, hidden files, save a copy, and back out", async () => {
    await open.panel.goTo("More");
    const w = await world();
    // Running counts the tasks Home calls active: the ones being worked on right now.
    const active = ["EXECUTING", "VERIFYING", "CONTEXT"];
    const expected = [
      `${w.tasks.filter((t) => active.includes(t.state)).length}Running`,
      `${w.tasks.filter((t) => t.state === "COMPLETED").length}Completed`,
      `${w.approvals.length}Waiting`,
      `${w.runs.length}Code runs`,
    ];
    const figures = await page().locator(".grid4 .mini").allInnerTexts();
    expect(figures.map((f) => f.replace(/\s+/g, ""))).toEqual(expected.map((f) => f.replace(/\s+/g, "")));
    expect(await page().locator(".more-sys-status").innerText()).toBe("Online");

    await page()
      .getByRole("button", { name: /^Files/ })
      .click();
    const body = page().locator('[data-overlay="files"]');
    await body.getByRole("button", { name: /^C: · [\d.]+ GB free$/ }).click();
    for (const folder of ["Users", "alex", "Documents"])
      await body.getByRole("button", { name: new RegExp(`^${folder}\\s*Folder$`) }).click();
    await body.getByText("invoice-spec.txt").waitFor();
    // Too narrow for the whole path, it is cut at its start: the open folder's name stays in view.
    await page().setViewportSize({ width: 300, height: 760 });
    const cut = await body.locator(".files-path").evaluate((box) => {
      const text = box.querySelector("bdi")?.firstChild as Text;
      const at = (from: number) => {
        const range = document.createRange();
        range.setStart(text, from);
        range.setEnd(text, from + 1);
        return range.getBoundingClientRect();
      };
      const outer = box.getBoundingClientRect();
      const last = at(text.length - 1);
      return {
        cut: box.scrollWidth > box.clientWidth,
        firstShown: at(0).left >= outer.left,
        lastShown: last.left >= outer.left && last.right <= outer.right + 0.5,
      };
    });
    expect(cut).toEqual({ cut: true, firstShown: false, lastShown: true });
    await page().setViewportSize({ width: 460, height: 760 });
    expect(await body.getByText(".private-notes.txt").count()).toBe(0);
    await body.getByRole("button", { name: "Hidden" }).click();
    await body.getByText(".private-notes.txt").waitFor();

    const [download] = await Promise.all([
      page().waitForEvent("download"),
      body.getByRole("button", { name: "Download invoice-spec.txt" }).click(),
    ]);
    expect(download.suggestedFilename()).toBe("invoice-spec.txt");
    const saved = await download.path();
    expect(await readFile(saved, "utf8")).toBe("Invoices are exported monthly as CSV with a semicolon separator.\n");

    // Each Back shows the folder above, whose listing names the folder just left.
    for (const left of ["Documents", "alex", "Users"]) {
      await body.getByRole("button", { name: "‹ Back" }).click();
      await body.getByRole("button", { name: new RegExp(`^${left}\\s*Folder$`) }).waitFor();
      await body.getByText("invoice-spec.txt").waitFor({ state: "detached" });
    }
    await body.getByRole("button", { name: "‹ Back" }).click();
    await body.getByText("This PC").waitFor();
    await body.getByRole("button", { name: "‹ Back" }).click();
    await page().locator('.body[data-place="more"]').waitFor();
  });

  test("Reports from More: write a report and have it read aloud", async () => {
    await open.panel.goTo("More");
    await page()
      .getByRole("button", { name: /^Reports/ })
      .click();
    await page().getByRole("button", { name: "Report", exact: true }).click();
    const report = await page().locator('[data-overlay="reports"] pre.out').innerText();
    expect(report.length).toBeGreaterThan(0);
    await page().getByRole("button", { name: "Read aloud" }).click();
    const spoken = await waitFor("the speak call", async () => (await world()).voice.spoken.at(-1));
    expect(spoken.text.trim()).toBe(report.trim());
  });
});

describe("by keyboard alone", () => {
  const focused = () => focusedName(page());
  const tabTo = (name: RegExp, back = false) => tabToIn(page(), name, back);

  test("devices, the phone sheet, More and Files work from the keyboard; sheets keep the focus inside", async () => {
    await tabTo(/^Devices$/);
    await page().keyboard.press("Enter");
    await sheet().waitFor();
    expect(await focused()).toBe("Close devices");
    await tabTo(/^ALEX-LAPTOP/);
    await page().keyboard.press("Enter");
    await sheet()
      .getByRole("menuitemradio", { name: /^ALEX-LAPTOP/, checked: true })
      .waitFor();
    await tabTo(/^Remove ALEX-LAPTOP$/);
    page().once("dialog", (dialog) => void dialog.dismiss());
    await page().keyboard.press("Enter");
    await page().keyboard.press("Shift+Tab");
    expect(await focused()).toMatch(/^ALEX-LAPTOP/);
    // Round the sheet and back to its top: the covered panel is never reached.
    const names = new Set<string>();
    for (let press = 0; press < 40; press++) {
      await page().keyboard.press("Tab");
      names.add(await focused());
      expect(await page().evaluate(() => !!document.activeElement?.closest("section.sheet"))).toBe(true);
    }
    expect(names).toContain("Close devices");
    expect(names).toContain("Show the New device QR code");
    await page().keyboard.press("Escape");
    await sheet().waitFor({ state: "detached" });
    expect(await focused()).toBe("Devices");
    expect((await open.panel.requests()).filter((r) => r.path.endsWith("/revoke"))).toEqual([]);

    await tabTo(/^Get ZUL on your phone$/);
    await page().keyboard.press("Enter");
    await page().locator(".pair-phone-app .pair-app-url").waitFor();
    expect(await focused()).toBe("Close");
    await page().keyboard.press("Enter");
    await page().locator("section.sheet").waitFor({ state: "detached" });
    expect(await focused()).toBe("Get ZUL on your phone");

    await tabTo(/^More$/);
    await page().keyboard.press("Enter");
    await tabTo(/^Files/);
    await page().keyboard.press("Enter");
    await tabTo(/^C: · /);
    await page().keyboard.press("Enter");
    await tabTo(/^Users Folder$/);
    await page().keyboard.press("Enter");
    await tabTo(/^alex Folder$/);
    await page().keyboard.press("Enter");
    await tabTo(/^Downloads Folder$/);
    await page().keyboard.press("Enter");
    await tabTo(/^Download quarterly-report\.csv$/);
    const [download] = await Promise.all([page().waitForEvent("download"), page().keyboard.press("Enter")]);
    expect(await readFile(await download.path(), "utf8")).toBe("quarter;revenue\nQ1;12000\nQ2;15500\nQ3;14100\n");
  });
});

describe("hostile records", () => {
  const html = '<img src="x" onerror="window.__owned=1">';

  test("devices, log entries, Syncthing and folders from the control plane show as text and break nothing", async () => {
    open.expectDrops();
    const { devices } = await world();
    const long = "L".repeat(5000);
    await sim("PUT", "/_test/world/devices", [
      ...devices,
      { ...devices[1], id: "../../engine/pause", name: html, zul_address: html, device_type: html },
      { ...devices[1], id: "dev-long", name: long, online: false, last_seen: "yesterday" },
      { id: "dev-broken", name: 42, self: "yes" },
      { name: "no id" },
    ]);
    await sim("PUT", "/_test/world/connection_log", [
      { at: 1e300, event: html, name: html, still_paired: false, device_id: html, route: html, ip: html },
      { event: "__proto__", device_id: 7 },
    ]);
    await sim("PUT", "/_test/world/syncthing", {
      available: true,
      devices: [{ name: html, connected: "yes" }, { connected: true }],
      folders: [{ label: html, state: "syncing", completion: "lots" }],
    });
    await openDevices(7);
    await sheet()
      .getByRole("menuitemradio", { name: new RegExp(`^${html.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`) })
      .waitFor();
    expect(await sheet().locator(".dev-name b").allInnerTexts()).toContain(html);
    expect(await sheet().locator(".dev-log-table tbody tr").first().innerText()).toContain(`${html} (removed)`);
    await sheet()
      .getByText("1 folder(s) syncing: " + html + " 0%")
      .waitFor();

    page().once("dialog", (dialog) => void dialog.accept());
    await sheet()
      .getByRole("menuitem", { name: `Remove ${html}` })
      .click();
    const revoke = await waitFor("the removal", async () =>
      (await open.panel.requests()).find((r) => r.path.endsWith("/revoke")),
    );
    // The id stays one path segment: it names a device, never another endpoint.
    expect(revoke.path).toBe("/api/devices/..%2F..%2Fengine%2Fpause/revoke");

    await sheet().getByRole("button", { name: "Close devices" }).click();
    await sim("POST", "/_test/faults", {
      path: "/api/files/list",
      status: 200,
      body: {
        entries: [
          { name: html, path: html, kind: "file", size: -5, modified: "never" },
          { name: "../../evil.sh", path: "C:\\evil", kind: "dir" },
          { nonsense: true },
        ],
        parent: 12,
        truncated: "yes",
      },
    });
    await open.panel.goTo("More");
    await page()
      .getByRole("button", { name: /^Files/ })
      .click();
    await page().getByRole("button", { name: "Documents" }).click();
    const body = page().locator('[data-overlay="files"]');
    await body.getByRole("button", { name: `Download ${html}` }).waitFor();
    await body.getByText("../../evil.sh").waitFor();

    expect(await page().evaluate(() => (window as unknown as { __owned?: number }).__owned)).toBeUndefined();
    expect(await page().locator('img[src="x"]').count()).toBe(0);
    expect(await open.panel.isOpen()).toBe(true);
  });
});
