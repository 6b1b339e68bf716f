import { act, cleanup, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, expect, test } from "vitest";
import { guarded } from "../frame/guarded";
import { PROBLEM_TITLE } from "../frame/ViewBoundary";
import { LiveStatus, resetLiveStatusForTests, useLiveSelection, type LiveSnapshot } from "./live-status";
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
