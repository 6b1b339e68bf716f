import { afterEach, expect, test, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/preact";
import { LiveStatus, resetLiveStatusForTests, useLiveStatus } from "./live-status";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  resetLiveStatusForTests();
});

test("a paced view redraws at most once per pace during a burst, and always ends on the newest snapshot", async () => {
  vi.useFakeTimers();
  const drawnTicks: number[] = [];
  function Paced() {
    const live = useLiveStatus({ atMostEveryMs: 200 });
    drawnTicks.push(live.tick);
    return <p>{live.tick}</p>;
  }
  const { container } = render(<Paced />);
  const first = drawnTicks.length;
  act(() => {
    for (let tick = 1; tick <= 500; tick++) LiveStatus.update({ tick });
  });
  expect(container.textContent).toBe("0");
  await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
  expect(container.textContent).toBe("500");
  act(() => {
    for (let tick = 501; tick <= 900; tick++) LiveStatus.update({ tick });
  });
  await act(async () => void (await vi.advanceTimersByTimeAsync(199)));
  expect(container.textContent).toBe("500");
  await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
  expect(container.textContent).toBe("900");
  expect(drawnTicks.length - first).toBeLessThanOrEqual(2);
});
