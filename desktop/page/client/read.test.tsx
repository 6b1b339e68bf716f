import { act, cleanup, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, test, vi } from "vitest";
import { resetClientForTests, setRequestTarget } from "./api";
import { PanelShown } from "./panel-shown";
import { GATHER_MS, Reader, sameValue, useRead } from "./read";

/** A load whose answers the test gives, one per call, in any order. */
function controlledLoad<T>() {
  const pending: { resolve: (value: T) => void; reject: (error: unknown) => void }[] = [];
  const load = vi.fn(
    (..._args: unknown[]) =>
      new Promise<T>((resolve, reject) => {
        pending.push({ resolve, reject });
      }),
  );
  const settle = async (at: number, value: T): Promise<void> => {
    pending[at]?.resolve(value);
    await Promise.resolve();
    await Promise.resolve();
  };
  const fail = async (at: number, error: unknown): Promise<void> => {
    pending[at]?.reject(error);
    await Promise.resolve();
    await Promise.resolve();
  };
  return { load, settle, fail };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("Reader", () => {
  test("one read in flight; asking again meanwhile, however often, makes exactly one more after it", async () => {
    const { load, settle } = controlledLoad<number>();
    const shown: number[] = [];
    const reader = new Reader(load, (value) => shown.push(value));
    const first = reader.run();
    const asked = [reader.run(), reader.run(), reader.run()];
    expect(load).toHaveBeenCalledTimes(1);
    expect(asked[0]).toBe(asked[2]);
    await settle(0, 1);
    await first;
    expect(load).toHaveBeenCalledTimes(2);
    await settle(1, 2);
    await Promise.all(asked);
    expect(shown).toEqual([1, 2]);
    expect(reader.busy).toBe(false);
  });

  test("asks made soon share one read that starts a moment later; a failure of it reaches nobody; a stopped reader starts none", async () => {
    vi.useFakeTimers();
    const { load, fail } = controlledLoad<number>();
    const reader = new Reader(load, () => undefined);
    reader.runSoon();
    reader.runSoon();
    await vi.advanceTimersByTimeAsync(GATHER_MS - 1);
    expect(load).not.toHaveBeenCalled();
    reader.runSoon();
    await vi.advanceTimersByTimeAsync(1);
    expect(load).toHaveBeenCalledTimes(1);
    await fail(0, new Error("down"));
    reader.runSoon();
    reader.stop();
    await vi.advanceTimersByTimeAsync(GATHER_MS);
    expect(load).toHaveBeenCalledTimes(1);
  });

  test("with a gap, reads start no closer together than the gap, however often they are asked for", async () => {
    vi.useFakeTimers();
    const { load, settle } = controlledLoad<number>();
    const shown: number[] = [];
    const reader = new Reader(load, (value) => shown.push(value), { gapMs: 250 });
    void reader.run();
    await settle(0, 1);
    const asked = [reader.run(), reader.run(), reader.run()];
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(249);
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(load).toHaveBeenCalledTimes(2);
    // Asked while that one runs: the next waits for the gap after the last start, not only for the answer.
    const later = reader.run();
    await settle(1, 2);
    await Promise.all(asked);
    expect(load).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(250);
    expect(load).toHaveBeenCalledTimes(3);
    await settle(2, 3);
    await later;
    expect(shown).toEqual([1, 2, 3]);
    reader.stop();
    void reader.run();
    await vi.advanceTimersByTimeAsync(1000);
    expect(load).toHaveBeenCalledTimes(3);
  });

  test("after the user's action, the answer to a read sent before it is not shown", async () => {
    const { load, settle } = controlledLoad<string>();
    const shown: string[] = [];
    const reader = new Reader(load, (value) => shown.push(value));
    void reader.run();
    const afterAction = reader.refresh();
    await settle(0, "pending (sent before the decision)");
    await settle(1, "declined");
    await afterAction;
    expect(shown).toEqual(["declined"]);
  });

  test("a failure reaches those who asked, shows nothing, and the re-run asked for meanwhile still runs", async () => {
    const { load, settle, fail } = controlledLoad<number>();
    const shown: number[] = [];
    const reader = new Reader(load, (value) => shown.push(value));
    const first = reader.run();
    const second = reader.run();
    const firstFailure = first.catch((error: unknown) => error);
    await fail(0, "down");
    expect(await firstFailure).toBe("down");
    await settle(1, 5);
    await second;
    expect(shown).toEqual([5]);
  });

  test("a load that throws at once fails like a read", async () => {
    const reader = new Reader(
      () => {
        throw new Error("bad name");
      },
      () => undefined,
    );
    await expect(reader.run()).rejects.toThrow("bad name");
    expect(reader.busy).toBe(false);
  });

  test("a stopped reader shows nothing more and starts nothing more", async () => {
    const { load, settle } = controlledLoad<number>();
    const shown: number[] = [];
    const reader = new Reader(load, (value) => shown.push(value));
    const first = reader.run();
    void reader.run();
    reader.stop();
    await settle(0, 1);
    await first;
    await reader.run();
    expect([shown, load.mock.calls.length]).toEqual([[], 1]);
  });
});

describe("useRead", () => {
  function Chat({ id, load }: { id: string | null; load: (id: string) => Promise<string> }) {
    const read = useRead(id ? () => load(id) : null, [id], { everyMs: 1000 });
    return <p>{read.value ?? "nothing yet"}</p>;
  }

  test("polls while shown, never two at once, and stops when the view goes away", async () => {
    vi.useFakeTimers();
    const { load, settle } = controlledLoad<string>();
    const view = render(<Chat id="a" load={load} />);
    expect(load).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(load).toHaveBeenCalledTimes(1);
    await act(() => settle(0, "first"));
    expect(load).toHaveBeenCalledTimes(2);
    expect(screen.getByText("first")).toBeTruthy();
    view.unmount();
    await settle(1, "late");
    await vi.advanceTimersByTimeAsync(5000);
    expect(load).toHaveBeenCalledTimes(2);
  });

  test("a poll that answers what is shown draws nothing; a new answer, or one after a failure, draws", async () => {
    vi.useFakeTimers();
    const { load, settle, fail } = controlledLoad<{ items: string[] }>();
    let draws = 0;
    function List() {
      draws += 1;
      const read = useRead(load, [], { everyMs: 1000 });
      return <p>{read.value?.items.join(", ") ?? "nothing yet"}</p>;
    }
    render(<List />);
    const poll = async (at: number, answer: { items: string[] } | Error): Promise<void> => {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(at === 0 ? 0 : 1000);
        await (answer instanceof Error ? fail(at, answer) : settle(at, answer));
      });
    };
    await poll(0, { items: ["a", "b"] });
    const drawn = draws;
    await poll(1, { items: ["a", "b"] });
    await poll(2, { items: ["a", "b"] });
    expect(draws).toBe(drawn);
    await poll(3, { items: ["a", "c"] });
    expect([draws, screen.getByText("a, c") !== null]).toEqual([drawn + 1, true]);
    await poll(4, new Error("down"));
    await poll(5, { items: ["a", "c"] });
    expect(draws).toBe(drawn + 3);
  });

  test.each([
    [{ a: [1, { b: "x" }] }, { a: [1, { b: "x" }] }, true],
    [{ a: 1, b: null }, { b: null, a: 1 }, true],
    [[1, 2], [1, 2, 3], false],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [{ a: [] }, { a: {} }, false],
    [{ a: 1 }, { a: "1" }, false],
    [null, {}, false],
  ])("sameValue(%j, %j) is %s", (a, b, same) => {
    expect([sameValue(a, b), sameValue(b, a)]).toEqual([same, same]);
  });

  test("an answer for the chat shown before is never applied; the old messages stay until the new ones", async () => {
    const { load, settle } = controlledLoad<string>();
    const view = render(<Chat id="a" load={load} />);
    await act(() => settle(0, "a: hello"));
    view.rerender(<Chat id="b" load={load} />);
    expect(load.mock.calls.map((call) => call[0])).toEqual(["a", "b"]);
    expect(screen.getByText("a: hello")).toBeTruthy();
    await act(() => settle(1, "b: hi"));
    view.rerender(<Chat id="a" load={load} />);
    await act(() => settle(2, "a: again"));
    expect(screen.getByText("a: again")).toBeTruthy();
  });

  test("behind a collapsed panel nothing reads or polls; shown again, it reads at once and keeps what it had", async () => {
    vi.useFakeTimers();
    const { load, settle } = controlledLoad<string>();
    const at = (shown: boolean) => (
      <PanelShown.Provider value={shown}>
        <Chat id="a" load={load} />
      </PanelShown.Provider>
    );
    const view = render(at(true));
    await act(() => settle(0, "before"));
    view.rerender(at(false));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(load).toHaveBeenCalledTimes(1);
    expect(screen.getByText("before")).toBeTruthy();
    view.rerender(at(true));
    expect(load).toHaveBeenCalledTimes(2);
    await act(() => settle(1, "after"));
    expect(screen.getByText("after")).toBeTruthy();
  });

  test("another acting computer reads again, once, and keeps what it had until that computer answers", async () => {
    resetClientForTests();
    const { load, settle } = controlledLoad<string>();
    render(<Chat id="a" load={load} />);
    await act(() => settle(0, "this PC's"));
    act(() => setRequestTarget("ALEX-LAPTOP"));
    expect(load).toHaveBeenCalledTimes(2);
    expect(screen.getByText("this PC's")).toBeTruthy();
    await act(() => settle(1, "the laptop's"));
    expect(screen.getByText("the laptop's")).toBeTruthy();
    act(() => setRequestTarget("ALEX-LAPTOP"));
    expect(load).toHaveBeenCalledTimes(2);
    act(() => setRequestTarget(""));
    expect(load).toHaveBeenCalledTimes(3);
    resetClientForTests();
  });
});
