import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, test, vi } from "vitest";
import { PanelShown } from "../client/panel-shown";
import { timeAgo } from "../client/time";
import { TimeAgo, untilTimeAgoChanges } from "./TimeAgo";

const NOW = Date.UTC(2026, 0, 1, 12) / 1000;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("untilTimeAgoChanges", () => {
  test.each([
    // age in seconds, wait in ms: the text reads differently after the wait, never before it
    [10, 500],
    [10.6, 900],
    [59.2, 300],
    [61, 28_500],
    [119, 30_500],
    [3580, 19_500],
    [3700, 1_699_500],
    [86_300, 99_500],
    [90_000, 39_599_500],
  ])("%s s old: the text turns in %i ms", (age, wait) => {
    const now = (NOW + age) * 1000;
    expect(untilTimeAgoChanges(NOW, now)).toBe(wait);
    vi.useFakeTimers({ now: now + wait - 1 });
    const before = timeAgo(NOW);
    vi.setSystemTime(now + wait);
    const after = timeAgo(NOW);
    vi.setSystemTime(now);
    expect([before, after === timeAgo(NOW)]).toEqual([timeAgo(NOW), false]);
  });

  test("a time in the future or on an edge never asks for a wait shorter than a quarter second", () => {
    expect(untilTimeAgoChanges(NOW + 60, NOW * 1000)).toBeGreaterThanOrEqual(250);
    expect(untilTimeAgoChanges(NOW, (NOW + 9.5) * 1000)).toBe(1000);
  });
});

describe("TimeAgo", () => {
  const at = (shown: boolean) => (
    <PanelShown.Provider value={shown}>
      <p>
        <TimeAgo seconds={NOW} />
      </p>
    </PanelShown.Provider>
  );

  test("keeps its text right while shown, from seconds into minutes, with nothing around it redrawing", async () => {
    vi.useFakeTimers({ now: (NOW + 58) * 1000 });
    const view = render(at(true));
    const text = (): string | null | undefined => view.container.querySelector("p")?.textContent;
    expect(text()).toBe("58s ago");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(text()).toBe("59s ago");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(text()).toBe("1m ago");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(text()).toBe("2m ago");
  });

  test("behind a collapsed panel it waits for nothing; shown again, it reads the time afresh", async () => {
    vi.useFakeTimers({ now: (NOW + 5) * 1000 });
    const view = render(at(true));
    view.rerender(at(false));
    expect(vi.getTimerCount()).toBe(0);
    vi.setSystemTime((NOW + 600) * 1000);
    view.rerender(at(true));
    expect(view.container.textContent).toBe("10m ago");
    expect(vi.getTimerCount()).toBe(1);
  });

  test("no time shows a dash and waits for nothing", () => {
    vi.useFakeTimers();
    const view = render(<TimeAgo seconds={0} />);
    expect([view.container.textContent, vi.getTimerCount()]).toEqual(["—", 0]);
  });
});
