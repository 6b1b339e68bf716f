import { beforeEach, describe, expect, test } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import type { Approval } from "../../client/records";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { ApprovalCard, ApprovalsOverlay } from "./ApprovalCard";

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
  fakes.cp.on("GET /api/tasks?active=false", []);
  fakes.cp.on("GET /api/claude/runs", []);
});

/** Draws the card from the live status, the way the frame feeds it. */
function LiveCard() {
  return <ApprovalCard approvals={LiveStatus.snapshot.approvals} />;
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
    expect(screen.getByText("shell wants to run a command")).toBeTruthy();
    expect(screen.getByText("+2 more")).toBeTruthy();
    expect(screen.getByText("MEDIUM").className).toContain("s-amber");
    expect(screen.getByText(/^phone · 3\ds ago$/)).toBeTruthy();

    fireEvent.click(screen.getByText("Approve"));
    expect((screen.getByText("Reject") as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(LiveStatus.snapshot.approvals).toHaveLength(2));
    expect(sentBody(fakes.cp, "POST /api/approvals/a1")).toEqual({ approve: true, decided_by: "desktop-user" });

    rerender(<ApprovalCard approvals={LiveStatus.snapshot.approvals} />);
    expect(screen.getByText("browser wants to open a page")).toBeTruthy();
    expect(screen.getByText("+1 more")).toBeTruthy();
    expect(screen.getByText("LOW").className).toContain("s-green");
  });

  test("an id that names another endpoint stays one segment of the approval's own path", async () => {
    const hostile = approval("../engine/pause?");
    fakes.cp.on("POST /api/approvals/..%2Fengine%2Fpause%3F", null);
    fakes.cp.on("GET /api/approvals", []);
    render(<ApprovalCard approvals={[hostile]} />);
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
    fireEvent.click(screen.getByText("Reject"));
    await screen.findByText("Denied by policy: outside the workspace; night hours");
    expect(sentBody(fakes.cp, "POST /api/approvals/a1")).toMatchObject({ approve: false });
    expect(fakes.cp.seen("GET /api/approvals")).toHaveLength(0);
    expect((screen.getByText("Approve") as HTMLButtonElement).disabled).toBe(false);
  });

  test("without detail: from desktop, no text block; an unknown risk is red; no workspace line", () => {
    render(<ApprovalCard approvals={[approval("a1", { detail: null, risk: "HIGH", workspace: null })]} />);
    expect(screen.getByText(/^desktop · /)).toBeTruthy();
    expect(document.querySelector("pre")).toBeNull();
    expect(screen.getByText("HIGH").className).toContain("s-red");
    expect(screen.queryByText("Workspace")).toBeNull();
    expect(screen.queryByText(/more$/)).toBeNull();
  });

  test("the overlay says when nothing waits", () => {
    render(<ApprovalsOverlay approvals={[]} />);
    expect(screen.getByText("Nothing waiting.")).toBeTruthy();
  });
});
