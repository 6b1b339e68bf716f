import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { addressProblem, EMPTY_ADDRESS_TEXT, START_ADDRESS, WEB_ONLY_TEXT } from "./browser-address";
import { BROWSER_NOT_RUNNING_TEXT } from "./BrowserPane";
import { ChromeProfileSheet } from "./ChromeProfileSheet";
import { WebModeView } from "./WebModeView";

const fakes = useViewFakes();
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const address = () => screen.getByRole("textbox", { name: "Web address" }) as HTMLInputElement;

describe("addressProblem", () => {
  test.each([
    ["https://web.whatsapp.com/", null],
    ["HTTP://example.com", null],
    ["example.com/path", null],
    ["localhost:3000", null],
    ["  ", EMPTY_ADDRESS_TEXT],
    ["javascript:alert(1)", WEB_ONLY_TEXT],
    [" file:///etc/passwd", WEB_ONLY_TEXT],
    ["data:text/html,<b>x</b>", WEB_ONLY_TEXT],
    ["chrome://settings", WEB_ONLY_TEXT],
  ])("%j → %s", (typed, problem) => {
    expect(addressProblem(typed)).toBe(problem);
  });
});

describe("WebModeView", () => {
  test("starts on Chats; the browser pane's state goes when another tab is chosen", async () => {
    fakes.cp.on("POST /api/browser/launch", respond(500, { detail: "no Chrome" }));
    render(<WebModeView />);
    expect(button("Chats").getAttribute("aria-pressed")).toBe("true");
    expect(button("Fetch from screen")).toBeTruthy();
    fireEvent.click(button("Browser"));
    expect(address().value).toBe(START_ADDRESS);
    fireEvent.input(address(), { target: { value: "https://example.com" } });
    fireEvent.click(button("Chats"));
    fireEvent.click(button("Browser"));
    expect(address().value).toBe(START_ADDRESS);

    // The launch's failure leaves no sign.
    fireEvent.click(button("Launch ZUL browser"));
    await waitFor(() => expect(sentBody(fakes.cp, "POST /api/browser/launch")).toEqual({}));
    expect(document.querySelector(".err, [role=status]")).toBeNull();
  });
});

describe("BrowserPane", () => {
  test("opens web addresses as typed, refuses others with a message, and reads the tab back as text", async () => {
    fakes.cp.on("POST /api/browser/open", { status: "opened" });
    const long = "<b>page</b> " + "x".repeat(3000);
    fakes.cp.on("GET /api/browser/context", {
      running: true,
      title: "<i>Inbox</i>",
      platform: "whatsapp",
      url: "https://web.whatsapp.com/",
      selected: "",
      text: long,
    });
    render(<WebModeView />);
    fireEvent.click(button("Browser"));

    fireEvent.input(address(), { target: { value: "javascript:alert(1)" } });
    fireEvent.click(button("Open"));
    expect(screen.getByText(WEB_ONLY_TEXT)).toBeTruthy();
    fireEvent.input(address(), { target: { value: " example.com " } });
    fireEvent.click(button("Open"));
    await waitFor(() => expect(sentBody(fakes.cp, "POST /api/browser/open")).toEqual({ url: " example.com " }));
    expect(fakes.cp.seen("POST /api/browser/open")).toHaveLength(1);
    await waitFor(() => expect(screen.queryByText(WEB_ONLY_TEXT)).toBeNull());

    fireEvent.click(button("Read active tab"));
    const tab = await screen.findByText("<i>Inbox</i>");
    expect(tab.querySelector("i")).toBeNull();
    const text = document.querySelector("[data-tab] pre") as HTMLElement;
    expect(text.textContent).toBe(long.slice(0, 2500));
    expect(screen.queryByText("Selected")).toBeNull();

    // A failed read shows its text and keeps the tab shown.
    fakes.cp.on("GET /api/browser/context", respond(503, { detail: "the browser is not running" }));
    fireEvent.click(button("Read active tab"));
    await screen.findByText("the browser is not running");
    expect(screen.getByText("<i>Inbox</i>")).toBeTruthy();
  });

  test("with ZUL's browser not running it says so and offers the launch, which reads the tab once it runs", async () => {
    fakes.cp.on("GET /api/browser/context", {
      running: false,
      title: "",
      platform: "",
      url: "",
      selected: "",
      text: "",
    });
    fakes.cp.on("POST /api/browser/launch", { status: "launched" });
    render(<WebModeView />);
    fireEvent.click(button("Browser"));
    fireEvent.click(button("Read active tab"));
    const card = await screen.findByText(BROWSER_NOT_RUNNING_TEXT);
    expect(document.querySelector("[data-tab] pre")).toBeNull();
    const launch = within(card.closest("[data-tab]") as HTMLElement).getByRole("button", {
      name: "Launch ZUL browser",
    });

    fakes.cp.on("GET /api/browser/context", {
      running: true,
      title: "Inbox",
      platform: "whatsapp",
      url: "u",
      text: "hi",
    });
    fireEvent.click(launch);
    await screen.findByText("Inbox");
    expect(sentBody(fakes.cp, "POST /api/browser/launch")).toEqual({});
    expect(screen.queryByText(BROWSER_NOT_RUNNING_TEXT)).toBeNull();
  });

  test("a launch from the pane that fails says why and keeps the offer", async () => {
    fakes.cp.on("GET /api/browser/context", { running: false });
    fakes.cp.on("POST /api/browser/launch", respond(500, { detail: "Chrome is not installed" }));
    render(<WebModeView />);
    fireEvent.click(button("Browser"));
    fireEvent.click(button("Read active tab"));
    await screen.findByText(BROWSER_NOT_RUNNING_TEXT);
    fireEvent.click(screen.getAllByRole("button", { name: "Launch ZUL browser" })[1] as HTMLElement);
    await screen.findByText("Chrome is not installed");
    expect(screen.getByText(BROWSER_NOT_RUNNING_TEXT)).toBeTruthy();
  });
});

describe("ChromeProfileSheet", () => {
  const profiles = (chosen: string) => ({
    available: true,
    profiles: [
      { dir: "Default", name: "Alex", email: "alex@example.com", running: true, chosen: chosen === "Default" },
      { dir: "Profile 2", name: "Work", running: false, chosen: chosen === "Profile 2" },
      // Chrome writes an empty e-mail for a profile nobody signed in to.
      { dir: "Profile 3", name: "Guest", email: "", running: false, chosen: false },
    ],
  });
  const row = (dir: string) => document.querySelector(`[data-profile="${dir}"]`) as HTMLElement;
  const chooser = (dir: string) => row(dir).querySelector(".switcher-item") as HTMLElement;

  test("lists profiles, moves the choice to what the control plane reports, and opens Chrome without choosing", async () => {
    fakes.cp.on("GET /api/chrome/profiles", profiles("Default"));
    fakes.cp.on("POST /api/chrome/profile", respond(500, { detail: "Chrome is busy" }));
    fakes.cp.on("POST /api/chrome/open", { ok: true });
    render(<ChromeProfileSheet onClose={vi.fn()} />);
    expect(screen.getByText("Reading Chrome’s profiles…")).toBeTruthy();
    await waitFor(() => expect(row("Default")).toBeTruthy());
    expect(row("Default").textContent).toContain("alex@example.com · open now");
    expect(row("Profile 2").textContent).toContain("Not signed in");
    expect(row("Profile 3").textContent).toContain("Not signed in");
    expect(chooser("Default").getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(chooser("Profile 2"));
    await screen.findByText("Chrome is busy");
    fakes.cp.on("POST /api/chrome/profile", profiles("Profile 2"));
    fireEvent.click(chooser("Profile 2"));
    await waitFor(() => expect(chooser("Profile 2").getAttribute("aria-pressed")).toBe("true"));
    // A later success leaves the earlier error showing; Open clears it.
    expect(screen.getByText("Chrome is busy")).toBeTruthy();

    const open = screen.getByRole("button", { name: "Open Chrome as Work" });
    open.focus();
    fireEvent.click(open);
    await screen.findByText("Opened Chrome as Work.");
    expect(screen.queryByText("Chrome is busy")).toBeNull();
    expect(sentBody(fakes.cp, "POST /api/chrome/open")).toEqual({ dir: "Profile 2" });
    expect(fakes.cp.seen("POST /api/chrome/profile")).toHaveLength(2);
  });

  test("a profile list that is not available shows its reason; Escape and Close close it", async () => {
    fakes.cp.on("GET /api/chrome/profiles", { available: false, reason: "Chrome is not installed." });
    const onClose = vi.fn();
    render(<ChromeProfileSheet onClose={onClose} />);
    await screen.findByText("Chrome is not installed.");
    expect(screen.getByRole("dialog", { name: "Chrome profile" }).getAttribute("aria-modal")).toBe("true");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(button("Close"));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
