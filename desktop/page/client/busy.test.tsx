import { afterEach, describe, expect, test } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { useBusySlot } from "./busy";
import { ApiError, errorText, unreachableText } from "./api";
import { LiveStatus, resetLiveStatusForTests } from "./live-status";

afterEach(() => {
  cleanup();
  resetLiveStatusForTests();
});

function Probe({ action }: { action: () => Promise<unknown> }) {
  const slot = useBusySlot();
  return (
    <div>
      <button disabled={!!slot.busy} onClick={() => void slot.run("save", action)}>
        {slot.busy === "save" ? "Saving…" : "Save"}
      </button>
      <button onClick={() => slot.setMsg("Saved.")}>note</button>
      <p data-testid="msg">{slot.msg}</p>
      <p data-testid="err">{slot.err}</p>
    </div>
  );
}

describe("useBusySlot", () => {
  test("holds the action's name while it runs, clears the message, and always frees the slot", async () => {
    let finish: () => void = () => undefined;
    const action = () => new Promise<void>((resolve) => (finish = resolve));
    render(<Probe action={action} />);
    fireEvent.click(screen.getByText("note"));
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(screen.getByText("Saving…")).toHaveProperty("disabled", true));
    expect(screen.getByTestId("msg").textContent).toBe("");
    finish();
    await waitFor(() => expect(screen.getByText("Save")).toHaveProperty("disabled", false));
    expect(screen.getByTestId("err").textContent).toBe("");
  });

  test("a failure puts its errorText into the red line and frees the slot", async () => {
    render(<Probe action={() => Promise.reject(new ApiError(409, { detail: "Busy", next_step: "Try later" }))} />);
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(screen.getByTestId("err").textContent).toBe("Busy — Try later"));
    expect(screen.getByText("Save")).toHaveProperty("disabled", false);
  });

  test("an action may take the slot over; the slot stays held until both have finished", async () => {
    const finish: Record<string, () => void> = {};
    const pending = (name: string) => () => new Promise<void>((resolve) => (finish[name] = resolve));
    function TwoActions() {
      const slot = useBusySlot();
      return (
        <div>
          <button onClick={() => void slot.run("screen", pending("screen"))}>screen</button>
          <button onClick={() => void slot.run("attach", pending("attach"))}>attach</button>
          <button onClick={() => void slot.run("send", pending("send"), { takeOver: true })}>send</button>
          <p data-testid="busy">{slot.busy}</p>
        </div>
      );
    }
    render(<TwoActions />);
    const busy = () => screen.getByTestId("busy").textContent;
    fireEvent.click(screen.getByText("screen"));
    await waitFor(() => expect(busy()).toBe("screen"));
    fireEvent.click(screen.getByText("attach"));
    fireEvent.click(screen.getByText("send"));
    await waitFor(() => expect(busy()).toBe("send"));
    expect(finish["attach"]).toBeUndefined();
    finish["send"]?.();
    await waitFor(() => expect(busy()).toBe("screen"));
    finish["screen"]?.();
    await waitFor(() => expect(busy()).toBe(""));
  });

  test.each([
    ["the control plane was down", () => new ApiError(0, unreachableText()), ""],
    ["any other failure", () => new ApiError(409, { detail: "Busy" }), "Busy"],
  ])("once the live status is back, an error saying %s goes (else it stays)", async (_name, failure, after) => {
    act(() => LiveStatus.update({ online: true }));
    render(<Probe action={() => Promise.reject(failure())} />);
    fireEvent.click(screen.getByText("Save"));
    const shown = errorText(failure());
    await waitFor(() => expect(screen.getByTestId("err").textContent).toBe(shown));
    await act(async () => undefined); // the slot's effects run after the draw
    // Still online by the last word: nothing has come back yet.
    act(() => LiveStatus.update({ tick: 1 }));
    expect(screen.getByTestId("err").textContent).toBe(shown);
    act(() => LiveStatus.update({ online: false }));
    expect(screen.getByTestId("err").textContent).toBe(shown);
    act(() => LiveStatus.update({ online: true }));
    expect(screen.getByTestId("err").textContent).toBe(after);
  });
});
