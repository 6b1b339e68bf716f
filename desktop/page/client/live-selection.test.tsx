import { act, cleanup, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, expect, test } from "vitest";
import { guarded } from "../kit/guarded";
import { PROBLEM_TITLE } from "../kit/ViewBoundary";
import { LiveStatus, resetLiveStatusForTests, useLiveSelection, useLiveStatus, type LiveSnapshot } from "./live-status";
import { PanelShown } from "./panel-shown";
import type { EventRecord } from "./records";

beforeEach(() => resetLiveStatusForTests());
afterEach(() => cleanup());

const record = (seq: number): EventRecord => ({ seq, type: "run.output", ts: 1, payload: {} });
const onlineFacts = ({ online, approvals }: LiveSnapshot) => ({ online, approvals });

test("a view that shows part of the live status redraws when that part changes, not at every record", () => {
  let draws = 0;
  function Strip() {
    draws += 1;
    const { online, approvals } = useLiveSelection(onlineFacts);
    return <p>{`${online ? "online" : "offline"}, ${approvals.length} waiting`}</p>;
  }
  render(<Strip />);
  const drawn = draws;
  act(() => {
    for (let seq = 1; seq <= 50; seq++) LiveStatus.update({ log: [record(seq)], tick: seq });
    // A re-read that finds the same (a new array with the same records) changes nothing either.
    LiveStatus.update({ approvals: [] });
  });
  expect(draws).toBe(drawn);
  act(() => LiveStatus.update({ online: true }));
  expect([draws, screen.getByText("online, 0 waiting") !== null]).toEqual([drawn + 1, true]);
});

test("behind a collapsed panel views do not follow the live status; shown again, they draw the newest", () => {
  const draws = { part: 0, whole: 0 };
  function Part() {
    draws.part += 1;
    return <p>{`part ${useLiveSelection((snapshot) => snapshot.tick)}`}</p>;
  }
  function Whole() {
    draws.whole += 1;
    return <p>{`whole ${useLiveStatus().tick}`}</p>;
  }
  const frame = (shown: boolean) => (
    <PanelShown.Provider value={shown}>
      <Part />
      <Whole />
    </PanelShown.Provider>
  );
  const view = render(frame(false));
  const drawn = { ...draws };
  act(() => {
    for (let seq = 1; seq <= 20; seq++) LiveStatus.update({ log: [record(seq)], tick: seq });
  });
  expect(draws).toEqual(drawn);
  act(() => view.rerender(frame(true)));
  expect([screen.getByText("part 20"), screen.getByText("whole 20")].length).toBe(2);
  act(() => LiveStatus.update({ tick: 21 }));
  expect(screen.getByText("whole 21")).toBeTruthy();
});

test("a part that cannot be picked from the snapshot shows as the view's own fault, in its boundary", () => {
  const Picky = guarded(function Picky() {
    const first = useLiveSelection((snapshot) => snapshot.tasks.map((task) => task.title.length));
    return <p>{`${first.length} tasks`}</p>;
  }, "Picky");
  render(<Picky />);
  act(() => LiveStatus.update({ tasks: [null as never] }));
  expect(screen.getByRole("alert").textContent).toContain(PROBLEM_TITLE);
});

test("a guarded view redraws when the frame hands it something new, not at every redraw of the frame", () => {
  let draws = 0;
  const View = guarded(function View({ label }: { label: string }) {
    draws += 1;
    return <p>{label}</p>;
  }, "View");
  let redrawFrame = (_label: string): void => undefined;
  function Frame() {
    const [state, setState] = useState({ label: "a", tick: 0 });
    redrawFrame = (label) => setState((old) => ({ label, tick: old.tick + 1 }));
    return <View label={state.label} />;
  }
  render(<Frame />);
  act(() => redrawFrame("a"));
  act(() => redrawFrame("a"));
  expect(draws).toBe(1);
  act(() => redrawFrame("b"));
  expect([draws, screen.getByText("b") !== null]).toEqual([2, true]);
});
