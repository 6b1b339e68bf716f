import { afterEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { useViewFakes } from "../../testing/view-fakes";
import { PanelShown } from "../../client/panel-shown";
import { PairingCard } from "./PairingCard";
import { PhoneAppCard } from "./PhoneAppCard";
import { QrCode, qrImageSource, svgOwnWidth } from "./QrCode";

const fakes = useViewFakes();
afterEach(() => vi.useRealTimers());

const SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 21 21"><path d="M0 0h7v7H0z"/></svg>';
const HOSTILE =
  '<svg xmlns="http://www.w3.org/2000/svg" width="180" onload="window.__owned=1"><script>window.__owned=2</script>' +
  '<foreignObject><iframe src="http://evil.example/"></iframe></foreignObject>' +
  '<image href="http://evil.example/x.png"/><path d="M0 0h7v7H0z"/></svg>';

/**
 * Lets answers of the fake control plane land (real timeouts; only intervals and the clock are
 * faked) inside `act`, so the effects of what they drew (the countdown's interval) are in place.
 */
const settle = () =>
  act(async () => {
    for (let turn = 0; turn < 5; turn++) await new Promise((resolve) => setTimeout(resolve, 5));
  });
const tick = async (seconds: number) => {
  for (let i = 0; i < seconds; i++) {
    await act(async () => void vi.advanceTimersByTime(1000));
  }
};
const chip = () => document.querySelector(".pair-code .chip")?.textContent;

function offers(kindOf: (mode: string) => Record<string, unknown>) {
  let made = 0;
  for (const mode of ["new", "join"])
    fakes.cp.on(`POST /api/devices/pairing?mode=${mode}`, () => ({
      qr_svg: SVG,
      code: `CODE${++made}`,
      ...kindOf(mode),
    }));
}

describe("QR codes", () => {
  test("hostile markup becomes an image source: no script, handler or foreign element reaches the page", () => {
    render(<QrCode svg={HOSTILE} label="New device QR code" pixels={200} />);
    const box = screen.getByRole("img", { name: "New device QR code" });
    expect(document.querySelector("script, svg foreignObject, iframe, [onload]")).toBeNull();
    const image = box.querySelector("img.pair-qr-img") as HTMLImageElement;
    expect(image.getAttribute("src")).toBe(qrImageSource(HOSTILE));
    expect(decodeURIComponent(image.getAttribute("src")?.split(",")[1] ?? "")).toBe(HOSTILE);
    expect((window as unknown as { __owned?: number }).__owned).toBeUndefined();
  });

  test.each([
    [HOSTILE, 180],
    ['<svg width="240px" height="240px">', 240],
    ['<svg viewBox="0 0 37 37">', null],
    ['<svg width="100%">', null],
    ['<svg width="99999">', null],
    ["not markup", null],
  ])("the markup's own width of %s is %s", (svg, width) => expect(svgOwnWidth(svg)).toBe(width));
});

describe("PairingCard", () => {
  test("on a computer that joined a hub: only the explanation naming it", async () => {
    fakes.cp.on("GET /api/system/health", { role: "node", hub: "ALEX-DESKTOP" });
    render(<PairingCard />);
    await screen.findByText("ALEX-DESKTOP");
    expect(document.querySelector("[data-pairing] .card")?.textContent).toBe(
      "This computer is part of ALEX-DESKTOP and shares its chats, tasks and memory. Add phones and computers from the device icon on ALEX-DESKTOP.",
    );
    expect(screen.queryByRole("tablist")).toBeNull();
  });

  test("switching tabs with no code shown changes only the words; with a code it fetches the other kind", async () => {
    offers((mode) => ({ kind: mode, expires_in: mode === "join" ? 180 : 600 }));
    render(<PairingCard />);
    fireEvent.click(screen.getByRole("tab", { name: "Add to existing" }));
    expect(screen.getByRole("tab", { name: "Add to existing" }).getAttribute("aria-selected")).toBe("true");
    screen.getByText(/This computer restarts as part of that machine\./);
    screen.getByText(/no longer shown once it joins another machine/);
    expect(fakes.cp.requests.filter((r) => r.method === "POST")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Show the Add to existing QR code" }));
    await screen.findByRole("img", { name: "Add to existing QR code" });
    fireEvent.click(screen.getByRole("tab", { name: "New device" }));
    await screen.findByRole("img", { name: "New device QR code" });
    fireEvent.click(screen.getByRole("tab", { name: "New device" }));
    const posts = fakes.cp.requests.filter((r) => r.method === "POST").map((r) => r.path);
    expect(posts).toEqual(["/api/devices/pairing?mode=join", "/api/devices/pairing?mode=new"]);
  });

  test.each([
    ["answers", { kind: "new", qr_svg: SVG, code: "LATE1" }],
    ["fails", { status: 500, body: { detail: "encoder crashed" } }],
  ])("a first New device code that %s after the tab changed to Add to existing is not shown", async (_, late) => {
    let answer: (value: unknown) => void = () => undefined;
    fakes.cp.on("POST /api/devices/pairing?mode=new", () => new Promise((resolve) => (answer = resolve)));
    fakes.cp.on("POST /api/devices/pairing?mode=join", { kind: "join", qr_svg: SVG, expires_in: 180 });
    render(<PairingCard />);
    fireEvent.click(screen.getByRole("button", { name: "Show the New device QR code" }));
    await screen.findByRole("button", { name: "Making a QR code…" });
    fireEvent.click(screen.getByRole("tab", { name: "Add to existing" }));
    answer(late);
    await settle();
    expect(screen.queryByRole("img")).toBeNull();
    expect(screen.queryByText("LATE1")).toBeNull();
    expect(document.querySelector(".err")).toBeNull();
    const button = screen.getByRole("button", { name: "Show the Add to existing QR code" }) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    await screen.findByRole("img", { name: "Add to existing QR code" });
  });

  test("a New device code counts down from 2:00 whatever its lifetime and is renewed at 0:00", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    offers(() => ({ kind: "new", expires_in: 600 }));
    render(<PairingCard />);
    fireEvent.click(screen.getByRole("button", { name: "Show the New device QR code" }));
    await settle();
    expect(chip()).toBe("refreshes in 2:00");
    expect(screen.getByText("CODE1")).toBeTruthy();
    await tick(119);
    expect(chip()).toBe("refreshes in 0:01");
    await tick(1);
    await settle();
    expect(screen.getByText("CODE2")).toBeTruthy();
    expect(chip()).toBe("refreshes in 2:00");
    expect(fakes.cp.seen("POST /api/devices/pairing?mode=new")).toHaveLength(2);
  });

  test("while the panel is collapsed nothing ticks; on reopening the countdown is read from the clock", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    offers(() => ({ kind: "join", expires_in: 90 }));
    const shownIn = (shown: boolean) => (
      <PanelShown.Provider value={shown}>
        <PairingCard />
      </PanelShown.Provider>
    );
    const view = render(shownIn(true));
    fireEvent.click(screen.getByRole("tab", { name: /Add to existing/ }));
    fireEvent.click(screen.getByRole("button", { name: /Show the/ }));
    await settle();
    expect(chip()).toBe("expires in 1:30");
    view.rerender(shownIn(false));
    expect(vi.getTimerCount()).toBe(0);
    vi.setSystemTime(Date.now() + 40_000);
    view.rerender(shownIn(true));
    expect(chip()).toBe("expires in 0:50");
    expect(vi.getTimerCount()).toBe(1);
  });

  test("a failed renewal leaves the old code at 0:00 and is not tried again", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    offers(() => ({ kind: "new" }));
    render(<PairingCard />);
    fireEvent.click(screen.getByRole("button", { name: "Show the New device QR code" }));
    await settle();
    expect(chip()).toBe("refreshes in 2:00");
    fakes.cp.on("POST /api/devices/pairing?mode=new", { status: 503, body: { detail: "pairing is off" } });
    await tick(120);
    await settle();
    expect(screen.getByText("pairing is off")).toBeTruthy();
    await tick(30);
    expect(chip()).toBe("refreshes in 0:00");
    expect(screen.getByText("CODE1")).toBeTruthy();
    expect(fakes.cp.seen("POST /api/devices/pairing?mode=new")).toHaveLength(2);
  });

  test("an Add to existing code counts its own 45 seconds to expired, is not renewed and offers no download", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    offers(() => ({ kind: "join", expires_in: 45 }));
    render(<PairingCard />);
    fireEvent.click(screen.getByRole("tab", { name: "Add to existing" }));
    fireEvent.click(screen.getByRole("button", { name: "Show the Add to existing QR code" }));
    await settle();
    expect(chip()).toBe("expires in 0:45");
    expect(screen.queryByRole("button", { name: "Download QR code" })).toBeNull();
    await tick(46);
    expect(chip()).toBe("expired");
    expect(fakes.cp.seen("POST /api/devices/pairing?mode=join")).toHaveLength(1);
  });

  test.each([
    [300, "2:00"],
    [30, "0:30"],
  ])(
    "a saved code that works %s seconds shows a %s window, names only the file, then expires",
    async (expiresIn, window) => {
      vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
      offers(() => ({ kind: "new" }));
      fakes.cp.on("POST /api/devices/pairing/download", {
        path: "C:\\Users\\alex\\Downloads\\zul-pairing-ABCDEF.png",
        expires_in: expiresIn,
      });
      render(<PairingCard />);
      fireEvent.click(screen.getByRole("button", { name: "Show the New device QR code" }));
      await settle();
      fireEvent.click(await screen.findByRole("button", { name: "Download QR code" }));
      await settle();
      const note = await screen.findByText(/^Saved to/);
      expect(note.textContent).toBe(
        `Saved to zul-pairing-ABCDEF.png in Downloads. Send it to the other device and choose it with Choose from photos — works once, for another ${window}.`,
      );
      await tick(Math.min(expiresIn, 120));
      expect(screen.getByText("That downloaded QR code has expired. Download a new one.")).toBeTruthy();
    },
  );

  test("without markup: the encoder's reason or the fixed text, and the rest of the card as usual", async () => {
    fakes.cp.on("POST /api/devices/pairing?mode=new", { kind: "new", code: "XYZ" });
    render(<PairingCard />);
    fireEvent.click(screen.getByRole("button", { name: "Show the New device QR code" }));
    await screen.findByText("No QR encoder installed.");
    expect(screen.getByText("XYZ")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Download QR code" })).toBeTruthy();
  });
});

describe("PhoneAppCard", () => {
  const app = {
    available: true,
    qr_svg: SVG,
    url: "http://127.0.0.1:8765/apk/abc",
    bytes: 15728640,
    built: Math.floor(Date.now() / 1000) - 3600,
    expires_in: 90,
  };

  test("asks for a link at once and shows the code, address and size line; New QR code asks again", async () => {
    fakes.cp.on("GET /api/apk", app);
    render(<PhoneAppCard startOpen onClose={() => undefined} />);
    expect(screen.getByText("Preparing the link…")).toBeTruthy();
    await screen.findByText("http://127.0.0.1:8765/apk/abc");
    expect(screen.getByText("15.0 MB · built 1h ago · single use, expires in 2 minutes")).toBeTruthy();
    const box = document.querySelector("[data-qr] img") as HTMLImageElement;
    expect([box.width, box.height]).toEqual([210, 210]);
    fireEvent.click(screen.getByRole("button", { name: "New QR code" }));
    expect(screen.getByText("Preparing the link…")).toBeTruthy();
    await screen.findByText("http://127.0.0.1:8765/apk/abc");
    expect(fakes.cp.seen("GET /api/apk")).toHaveLength(2);
  });

  test("not available: the reason alone; the close button closes and tells the host", async () => {
    fakes.cp.on("GET /api/apk", { available: false, reason: "Build the app first." });
    const onClose = vi.fn();
    render(<PhoneAppCard startOpen onClose={onClose} />);
    await screen.findByText("Build the app first.");
    expect(screen.queryByRole("button", { name: "New QR code" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledOnce();
    expect(screen.queryByText("Get ZUL on your phone")).toBeNull();
  });

  test("a failure shows in the error box", async () => {
    fakes.cp.on("GET /api/apk", { status: 500, body: { detail: "no package" } });
    render(<PhoneAppCard startOpen onClose={() => undefined} />);
    await screen.findByText("no package");
    expect(screen.queryByText("Preparing the link…")).toBeNull();
  });
});
