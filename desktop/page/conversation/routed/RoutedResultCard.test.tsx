import { describe, expect, test } from "vitest";
import { render, screen, waitFor } from "@testing-library/preact";
import { respond } from "../../testing/fakes";
import { useViewFakes } from "../../testing/view-fakes";
import { ExecutorBadge } from "./ExecutorBadge";
import { RoutedResult } from "../../client/records";
import { checked } from "../../testing/records";
import { RoutedResultCard } from "./RoutedResultCard";

const fakes = useViewFakes();

/** The card's head label and its body text, or null when nothing is drawn. */
function drawn(answer: Record<string, unknown>): { head: string; body: string } | null {
  const { container } = render(<RoutedResultCard result={checked(RoutedResult, answer)} />);
  const card = container.firstElementChild;
  if (!card) return null;
  const head = card.querySelector(".lbl")?.textContent ?? "";
  const body = [...card.children]
    .slice(1)
    .map((el) => el.textContent)
    .join("|");
  return { head, body };
}

describe("RoutedResultCard", () => {
  test.each<[string, Record<string, unknown>, { head: string; body: string } | null]>([
    ["chat", { routed: "chat" }, null],
    ["no kind", {}, null],
    ["an empty kind", { routed: "" }, null],
    ["a report", { routed: "report", text: "Line 1\nLine 2" }, { head: "report", body: "Line 1\nLine 2" }],
    [
      "pc context",
      { routed: "pc_context", active_window: { process: "code.exe", title: "main.ts" }, claude_running: [{}, {}] },
      { head: "pc context", body: "Active: code.exe — main.tsClaude runs: 2" },
    ],
    [
      "pc context without Claude runs",
      { routed: "pc_context", active_window: { process: "x", title: "y" } },
      { head: "pc context", body: "Active: x — yClaude runs: 0" },
    ],
    [
      "a workspace opened",
      { routed: "open_workspace", status: "completed", workspace: "zul-site" },
      { head: "open workspace", body: "Opened zul-site in VS Code." },
    ],
    [
      "a workspace waiting",
      { routed: "open_workspace", status: "pending" },
      { head: "open workspace", body: "Waiting for approval." },
    ],
    ["an app opened", { routed: "open_app", status: "completed" }, { head: "open app", body: "Opened it." }],
    [
      "an app waiting",
      { routed: "open_app", status: "pending_approval" },
      { head: "open app", body: "Waiting for approval." },
    ],
    [
      "Claude waiting",
      { routed: "claude", status: "pending_approval", workspace: "w" },
      { head: "claude", body: "Claude needs your approval (see the banner)." },
    ],
    [
      "Claude started",
      { routed: "claude", status: "running", workspace: "w" },
      { head: "claude", body: "Claude started on w." },
    ],
    [
      "a chat import",
      { routed: "fetch_chat", messages: [1, 2, 3] },
      { head: "fetch chat", body: "Imported 3 visible messages as context." },
    ],
    [
      "an empty import",
      { routed: "fetch_chat" },
      { head: "fetch chat", body: "Imported 0 visible messages as context." },
    ],
    ["an unknown kind", { routed: "new_kind_here" }, { head: "new kind_here", body: "" }],
  ])("%s", (_name, result, expected) => {
    expect(drawn(result)).toEqual(expected);
  });

  test("freshness shows as a green chip", () => {
    render(
      <RoutedResultCard result={checked(RoutedResult, { routed: "report", text: "x", freshness: "2 min old" })} />,
    );
    expect(screen.getByText("2 min old").className).toBe("chip s-green");
  });

  test("a screen result fetches its capture by base name; a failed fetch leaves the picture out", async () => {
    const { cp } = fakes;
    cp.on("GET /api/screen/shot-1.png", { status: 200, text: "png-bytes" });
    const { rerender } = render(
      <RoutedResultCard
        result={checked(RoutedResult, { routed: "screen", path: "C:\\zul\\shots\\shot-1.png", description: "A desk" })}
      />,
    );
    const img = (await screen.findByAltText("Captured screen")) as HTMLImageElement;
    expect(img.src).toMatch(/^blob:/);
    expect(screen.getByText("A desk")).toBeTruthy();

    cp.on("GET /api/screen/gone.png", respond(404, { detail: "no such file" }));
    rerender(<RoutedResultCard result={checked(RoutedResult, { routed: "screen", path: "/tmp/gone.png" })} />);
    await waitFor(() => expect(cp.seen("GET /api/screen/gone.png")).toHaveLength(1));
    expect(screen.queryByAltText("Captured screen")).toBeNull();
    expect(screen.getByText("(no description)")).toBeTruthy();
  });
});

describe("ExecutorBadge", () => {
  const badge = (executor: string, title: string): string => {
    const { container } = render(<ExecutorBadge task={{ executor, title }} />);
    const el = container.firstElementChild as HTMLElement;
    return el.tagName === "svg" ? `icon:${el.getAttribute("data-icon")}` : `img:${el.getAttribute("src")}`;
  };

  test.each([
    ["claude", "Fix the build", "img:logos/claude.svg"],
    ["engine", "Claude: refactor", "img:logos/claude.svg"],
    ["browser", "CLAUDE reviews", "img:logos/claude.svg"],
    ["engine", "Summarise mail", "img:zul-mark.png"],
    ["hermes", "Plan the week", "img:zul-mark.png"],
    ["browser", "Book a table", "icon:globe"],
    ["", "Claudette's list", "img:logos/claude.svg"],
  ])("executor %j, title %j → %s", (executor, title, picture) => {
    expect(badge(executor, title)).toBe(picture);
  });
});
