import { afterEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useEffect } from "preact/hooks";
import { guarded } from "./guarded";
import { Sheet } from "./Sheet";
import { PROBLEM_TITLE } from "./ViewBoundary";

afterEach(cleanup);

/** A view that throws while `broken.now` is set, while drawing or in its effect. */
function makeFragile(where: "draw" | "effect") {
  const broken = { now: true };
  function Fragile({ label = "fragile" }: { label?: string; onClose?: () => void }) {
    if (where === "draw" && broken.now) throw new TypeError("Cannot read properties of null (reading 'state')");
    useEffect(() => {
      if (where === "effect" && broken.now) throw new Error("effect went wrong");
    }, []);
    return <p>{label} works</p>;
  }
  return { Fragile, broken };
}

describe("guarded views", () => {
  test.each([
    ["while drawing", "draw", "TypeError: Cannot read properties of null (reading 'state')"],
    ["in an effect", "effect", "Error: effect went wrong"],
  ] as const)("a view that throws %s shows the problem card; Reload view draws it afresh", (_name, where, text) => {
    const { Fragile, broken } = makeFragile(where);
    const View = guarded(Fragile, "Fragile");
    const Neighbour = guarded(() => <p>neighbour works</p>, "Neighbour");
    render(
      <div>
        <View />
        <Neighbour />
      </div>,
    );
    const card = screen.getByRole("alert");
    expect(card.textContent).toContain(PROBLEM_TITLE);
    expect(card.textContent).toContain(text);
    expect(screen.getByText("neighbour works")).toBeTruthy();

    // Still broken: reloading shows the card again rather than a blank place.
    fireEvent.click(screen.getByRole("button", { name: "Reload view" }));
    expect(screen.getByRole("alert")).toBeTruthy();

    broken.now = false;
    fireEvent.click(screen.getByRole("button", { name: "Reload view" }));
    expect(screen.getByText("fragile works")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  test("a view the frame can close shows its problem on a sheet whose close button works", () => {
    const { Fragile } = makeFragile("draw");
    const View = guarded(Fragile, "Files");
    const onClose = vi.fn();
    render(<View onClose={onClose} />);
    const sheet = screen.getByRole("dialog", { name: "Files" });
    expect(sheet.className).toBe("sheet");
    expect(sheet.textContent).toContain(PROBLEM_TITLE);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("a fault inside a sheet keeps the sheet's header and its close button", () => {
    const { Fragile } = makeFragile("draw");
    const onClose = vi.fn();
    render(
      <Sheet title="Devices" onClose={onClose}>
        <Fragile />
      </Sheet>,
    );
    expect(screen.getByRole("heading", { name: "Devices" })).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toContain(PROBLEM_TITLE);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
