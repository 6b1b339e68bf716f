import { options } from "preact";
import { afterEach, expect, test } from "vitest";
import { render, screen } from "@testing-library/preact";
import { useFieldText } from "./field-text";

const drawNow = options.debounceRendering;
afterEach(() => {
  options.debounceRendering = drawNow;
});

test("what is sent is the text typed this moment, even before the page has drawn it", () => {
  // Hold draws back, as the panel does until the next frame.
  const held: (() => void)[] = [];
  options.debounceRendering = (draw) => void held.push(draw);
  const sent: string[] = [];
  function Field() {
    const field = useFieldText("start");
    return (
      <>
        <input aria-label="Field" value={field.text} onInput={field.onInput} />
        <output>{field.text}</output>
        <button type="button" onClick={() => sent.push(field.now())}>
          Send
        </button>
      </>
    );
  }
  render(<Field />);
  // Plain events: the testing library's own would draw at once.
  const field = screen.getByRole("textbox", { name: "Field" }) as HTMLInputElement;
  field.value = "typed";
  field.dispatchEvent(new Event("input", { bubbles: true }));
  screen.getByRole("button", { name: "Send" }).click();
  expect([sent, screen.getByRole("status").textContent]).toEqual([["typed"], "start"]);
  held.splice(0).forEach((draw) => draw());
  expect(screen.getByRole("status").textContent).toBe("typed");
});
