import { beforeEach, describe, expect, test } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus, useLiveStatus } from "../../client/live-status";
import type { Approval } from "../../client/records";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { ApprovalCard, ApprovalsOverlay } from "./ApprovalCard";
import { OFFLINE_DECISION_TEXT } from "./approval-rules";
import { SEEN_MS } from "./seen";

const approval = (id: string, changes: Partial<Approval> = {}): Approval => ({
  id,
  tool: "shell",
  action: "run a command",
  risk: "MEDIUM",
  target: "rm -rf ./build",
  workspace: "zul-site",
  reason: "commands need a person",
  detail: { params: { text: "rm -rf ./build" }, origin: "phone" },
  created_at: Math.floor(Date.now() / 1000) - 30,
  ...changes,
});

const fakes = useViewFakes();
beforeEach(() => {
  LiveStatus.update({ online: true });
  fakes.cp.on("GET /api/tasks?active=false", []);
  fakes.cp.on("GET /api/claude/runs", []);
});

const title = (): string | null | undefined => document.querySelector(".approval b")?.textContent;
const chip = (risk: string): Element => screen.getByText(risk).closest(".chip") as Element;
/** The text after the "From" label. */
const from = (): string | null | undefined =>
  [...document.querySelectorAll(".approval .appr-kv")].find((kv) => kv.textContent?.startsWith("From"))
    ?.lastElementChild?.textContent;

/** Waits until the card has stood long enough to take a press. */
const seen = (): Promise<void> => waitFor(() => expect(document.querySelector(".approval.appr-unseen")).toBeNull());
const decisions = (): string[] =>
  fakes.cp.requests.filter((r) => r.method === "POST" && r.path.startsWith("/api/approvals/")).map((r) => r.path);

/** Draws the card from the live status, the way the frame feeds it. */
function LiveCard() {
  return <ApprovalCard approvals={useLiveStatus().approvals} />;
}

describe("ApprovalCard", () => {
  test("shows the first of three, approves it, and the next one takes the card", async () => {
    const three = [
      approval("a1"),
      approval("a2", { tool: "browser", action: "open a page", risk: "LOW" }),
      approval("a3"),
    ];
    fakes.cp.on("GET /api/approvals", three.slice(1));
    fakes.cp.on("POST /api/approvals/a1", null);
    const { rerender } = render(<ApprovalCard approvals={three} />);
    expect(title()).toBe("shell wants to run a command");
    expect(screen.getByText("+2 more")).toBeTruthy();
    expect(chip("MEDIUM").className).toContain("s-amber");
    expect(from()).toMatch(/^phone · 3\ds ago$/);

    await seen();
    fireEvent.click(screen.getByText("Approve"));
    expect((screen.getByText("Reject") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Approving…") as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(LiveStatus.snapshot.approvals).toHaveLength(2));
    expect(sentBody(fakes.cp, "POST /api/approvals/a1")).toEqual({ approve: true, decided_by: "desktop-user" });

    rerender(<ApprovalCard approvals={LiveStatus.snapshot.approvals} />);
    expect(title()).toBe("browser wants to open a page");
    expect(screen.getByText("+1 more")).toBeTruthy();
    expect(chip("LOW").className).toContain("s-green");
  });

  test("an id that names another endpoint stays one segment of the approval's own path", async () => {
    const hostile = approval("../engine/pause?");
    fakes.cp.on("POST /api/approvals/..%2Fengine%2Fpause%3F", null);
    fakes.cp.on("GET /api/approvals", []);
    render(<ApprovalCard approvals={[hostile]} />);
    await seen();
    fireEvent.click(screen.getByText("Reject"));
    await waitFor(() => expect(fakes.cp.seen("POST /api/approvals/..%2Fengine%2Fpause%3F")).toHaveLength(1));
    expect(fakes.cp.requests.filter((seen) => seen.method === "POST").map((seen) => seen.path)).toEqual([
      "/api/approvals/..%2Fengine%2Fpause%3F",
    ]);
  });

  test("a refused decision shows the policy text and keeps the approval", async () => {
    fakes.cp.on(
      "POST /api/approvals/a1",
      respond(403, { detail: { reasons: ["outside the workspace", "night hours"] } }),
    );
    LiveStatus.update({ approvals: [approval("a1")] });
    render(<LiveCard />);
    await seen();
    fireEvent.click(screen.getByText("Reject"));
    await screen.findByText("Denied by policy: outside the workspace; night hours");
    expect(sentBody(fakes.cp, "POST /api/approvals/a1")).toMatchObject({ approve: false });
    expect(fakes.cp.seen("GET /api/approvals")).toHaveLength(0);
    expect((screen.getByText("Approve") as HTMLButtonElement).disabled).toBe(false);
  });

  test("without detail: from desktop, no text block; an unknown risk is red; no workspace line", () => {
    render(<ApprovalCard approvals={[approval("a1", { detail: null, risk: "HIGH", workspace: null })]} />);
    expect(from()).toMatch(/^desktop · /);
    expect(document.querySelector("pre")).toBeNull();
    expect(chip("HIGH").className).toContain("s-red");
    expect(screen.queryByText("Workspace")).toBeNull();
    expect(screen.queryByText(/more$/)).toBeNull();
  });

  test("hidden and reordering characters in every field are shown as markers, and each field is isolated", () => {
    const hostile = approval("a1", {
      tool: "sh\u200Bell",
      action: "open \u2066the file\u2069",
      risk: "LOW\u202E",
      target: "invoice\u202Efdp.exe",
      workspace: "work\uFEFFspace",
      reason: "needs\u200F a person",
      detail: { params: { text: "rm\u0000 -rf" }, origin: "pho\u202Dne" },
    });
    render(<ApprovalCard approvals={[hostile]} />);
    const card = document.querySelector(".approval") as HTMLElement;
    // eslint-disable-next-line no-control-regex -- the raw characters must be gone
    expect(card.textContent).not.toMatch(/[\u200B\u2066\u2069\u202E\uFEFF\u200F\u0000\u202D]/);
    expect(title()).toBe("sh⟨U+200B⟩ell wants to open ⟨U+2066⟩the file⟨U+2069⟩");
    expect(card.textContent).toContain("invoice⟨U+202E⟩fdp.exe");
    for (const shown of ["LOW⟨U+202E⟩", "work⟨U+FEFF⟩space", "needs⟨U+200F⟩ a person", "rm⟨U+0000⟩ -rf"]) {
      expect(card.textContent).toContain(shown);
    }
    expect(from()).toMatch(/^pho⟨U\+202D⟩ne · /);
    // Each outside value sits in its own isolate, so none can reorder the words around it.
    expect(card.querySelectorAll("bdi").length).toBeGreaterThanOrEqual(8);
    expect(card.querySelector(".hiddenchar")?.textContent).toBe("⟨U+200B⟩");
  });

  test("a very long target is cut to a few lines with Show all, and the decision buttons stay", () => {
    const target = "C:\\" + "very-long-folder\\".repeat(110) + "payload.exe";
    render(<ApprovalCard approvals={[approval("a1", { target, reason: "short" })]} />);
    const cut = screen.getByText(target).closest(".clampbox") as HTMLElement;
    expect(cut.querySelector(".clamp")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show all" }));
    expect(cut.querySelector(".clamp")).toBeNull();
    expect(screen.getByRole("button", { name: "Show less" }).getAttribute("aria-expanded")).toBe("true");
    // A short field is not cut and offers nothing to open.
    expect(screen.getAllByRole("button", { name: /Show (all|less)/ })).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Approve" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Reject" })).toBeTruthy();
  });

  test("a card that takes the place of a decided one takes no press until it has been seen", async () => {
    fakes.cp.on("POST /api/approvals/a1", null);
    fakes.cp.on("POST /api/approvals/a2", null);
    fakes.cp.on("GET /api/approvals", [approval("a2", { action: "delete a file" })]);
    LiveStatus.update({ approvals: [approval("a1"), approval("a2", { action: "delete a file" })] });
    render(<LiveCard />);
    // Fresh on screen: the press is dropped and the buttons say they are not ready yet.
    fireEvent.click(screen.getByText("Approve"));
    expect(screen.getByText("Approve").getAttribute("aria-disabled")).toBe("true");
    await seen();
    expect(screen.getByText("Approve").hasAttribute("aria-disabled")).toBe(false);
    fireEvent.click(screen.getByText("Approve"));
    await waitFor(() => expect(title()).toBe("shell wants to delete a file"));
    await screen.findByText("Approve");
    // The second click of a double click lands on the next card, which nobody has read yet.
    fireEvent.click(screen.getByText("Approve"));
    expect(document.querySelector(".approval")?.classList.contains("appr-unseen")).toBe(true);
    await seen();
    expect(decisions()).toEqual(["/api/approvals/a1"]);
    // Once it has stood still long enough it is the user's to decide.
    fireEvent.click(screen.getByText("Approve"));
    await waitFor(() => expect(decisions()).toEqual(["/api/approvals/a1", "/api/approvals/a2"]));
  });

  test("a card that moves under the pointer waits again; a held key is one press", async () => {
    fakes.cp.on("POST /api/approvals/a1", null);
    fakes.cp.on("GET /api/approvals", []);
    render(<ApprovalCard approvals={[approval("a1")]} />);
    await seen();
    const card = document.querySelector(".approval") as HTMLElement;
    // Pushed down by something drawn above it.
    Object.defineProperty(card, "offsetTop", { configurable: true, get: () => 120 });
    fireEvent.click(screen.getByText("Reject"));
    expect(card.classList.contains("appr-unseen")).toBe(true);
    const repeat = new KeyboardEvent("keydown", { key: "Enter", repeat: true, bubbles: true, cancelable: true });
    screen.getByText("Reject").dispatchEvent(repeat);
    expect(repeat.defaultPrevented).toBe(true);
    await seen();
    expect(decisions()).toEqual([]);
    fireEvent.click(screen.getByText("Reject"));
    await waitFor(() => expect(decisions()).toEqual(["/api/approvals/a1"]));
    expect(SEEN_MS).toBeGreaterThanOrEqual(400);
  });

  test("while the control plane is down the buttons rest and say why", async () => {
    LiveStatus.update({ online: false, approvals: [approval("a1")] });
    render(<LiveCard />);
    await seen();
    for (const name of ["Approve", "Reject"]) {
      const button = screen.getByText(name) as HTMLButtonElement;
      expect(button.disabled).toBe(true);
      expect(button.title).toBe(OFFLINE_DECISION_TEXT);
    }
    expect(screen.getByText(OFFLINE_DECISION_TEXT)).toBeTruthy();
    act(() => LiveStatus.update({ online: true }));
    expect((screen.getByText("Approve") as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText(OFFLINE_DECISION_TEXT)).toBeNull();
  });

  test("the overlay says when nothing waits", () => {
    render(<ApprovalsOverlay approvals={[]} />);
    expect(screen.getByText("Nothing waiting.")).toBeTruthy();
  });
});
