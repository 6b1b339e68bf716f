import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, expect, test } from "vitest";
import { useComposerText, type ComposerText } from "./composer-text";

afterEach(cleanup);

/** A composer's text held by a component, as a view holds it. */
function mounted(): { now: () => ComposerText } {
  let latest: ComposerText | undefined;
  function Holder() {
    latest = useComposerText();
    return null;
  }
  render(<Holder />);
  return { now: () => latest as ComposerText };
}

test.each([
  ["the first send fails first", [0, 1]],
  ["the second send fails first", [1, 0]],
])("two failed sends come back in the order they were written: %s", (_, failing) => {
  const composer = mounted();
  const sent = ["Book the dentist for Tuesday", "and remind me the day before"];
  act(() => void composer.now().take(sent[0] ?? ""));
  act(() => void composer.now().take(sent[1] ?? ""));
  for (const at of failing) act(() => composer.now().giveBack(sent[at] ?? ""));
  expect(composer.now().text).toBe(sent.join("\n"));
});

test("words given back go before what was typed since, which is kept", () => {
  const composer = mounted();
  act(() => void composer.now().take("first"));
  act(() => composer.now().setText("typed meanwhile"));
  act(() => composer.now().giveBack("first"));
  expect(composer.now().text).toBe("first\ntyped meanwhile");
});
