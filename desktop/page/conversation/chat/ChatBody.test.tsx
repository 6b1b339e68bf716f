import { afterEach, describe, expect, test } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/preact";
import { ChatMessage, RoutedResult } from "../../client/records";
import { checked } from "../../testing/records";
import { ChatBody, FOLLOW_SLACK_PX } from "./ChatBody";
import type { LocalItem } from "./local-items";

afterEach(() => {
  cleanup();
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

const messages = (count: number): ChatMessage[] =>
  Array.from({ length: count }, (_, at) =>
    checked(ChatMessage, { id: `m${at}`, role: at % 2 ? "assistant" : "user", content: `message ${at}` }),
  );
const note: LocalItem = { id: 1, kind: "note", text: "Attached notes.txt", bad: false };

/** Counts the times the end marker is brought into sight. */
function watchEnd() {
  // What was scrolled to, as it was then (a node may be reused for another entry later).
  const calls: string[] = [];
  // jsdom lays nothing out and has no scrolling of its own.
  Element.prototype.scrollIntoView = function (this: Element) {
    calls.push(this.hasAttribute("data-end") ? "end" : this.className);
  };
  return () => calls.filter((name) => name === "end").length;
}

/** Puts the body's scroll position `fromEnd` px above its end, as the user's scrolling would. */
function scrollTo(body: HTMLElement, fromEnd: number): void {
  Object.defineProperty(body, "scrollHeight", { value: 3000, configurable: true });
  Object.defineProperty(body, "clientHeight", { value: 500, configurable: true });
  body.scrollTop = 2500 - fromEnd;
  fireEvent.scroll(body);
}

describe("ChatBody follows the end", () => {
  test("every message, item, reply placeholder and error that arrives at the end is brought into sight", () => {
    const ends = watchEnd();
    const props = { messages: messages(30), local: [] as LocalItem[], sending: false, err: "" };
    const view = render(<ChatBody {...props} />);
    const seen = [ends()];
    view.rerender(<ChatBody {...props} messages={messages(31)} />);
    seen.push(ends());
    view.rerender(<ChatBody {...props} messages={messages(31)} local={[note]} />);
    seen.push(ends());
    view.rerender(<ChatBody {...props} messages={messages(31)} local={[note]} sending />);
    seen.push(ends());
    view.rerender(<ChatBody {...props} messages={messages(31)} local={[note]} err="the engine is paused" />);
    seen.push(ends());
    expect(seen).toEqual([1, 2, 3, 4, 5]);
  });

  test("a reader who scrolled up keeps their place as replies arrive; an error still shows", () => {
    const ends = watchEnd();
    const props = { messages: messages(30), local: [] as LocalItem[], sending: false, err: "" };
    const view = render(<ChatBody {...props} />);
    const body = view.container.querySelector(".chat-body") as HTMLElement;
    scrollTo(body, 900);
    const before = ends();
    view.rerender(<ChatBody {...props} messages={messages(31)} />);
    expect(ends()).toBe(before);
    view.rerender(<ChatBody {...props} messages={messages(31)} err="Denied by policy: not allowed" />);
    expect(ends()).toBe(before + 1);
    // Back at the end (within the slack), the next reply is followed again.
    scrollTo(body, FOLLOW_SLACK_PX - 1);
    view.rerender(<ChatBody {...props} messages={messages(32)} err="Denied by policy: not allowed" />);
    expect(ends()).toBe(before + 2);
  });
});

describe("ChatBody draws each message", () => {
  test("stored messages in their order, then local items in the order added, then what is under way", () => {
    const local: LocalItem[] = [
      { id: 1, kind: "note", text: "added before the reply", bad: false },
      { id: 2, kind: "routed", result: checked(RoutedResult, { routed: "report", text: "r" }) },
      { id: 3, kind: "note", text: "That window wasn’t open", bad: true },
    ];
    const view = render(<ChatBody messages={messages(2)} local={local} sending err="the engine is paused" />);
    const drawn = [...(view.container.querySelector(".chat-body") as HTMLElement).children].map(
      (entry) =>
        entry.getAttribute("data-message") ??
        entry.getAttribute("data-routed") ??
        (entry.hasAttribute("data-end") ? "end" : `${entry.className}: ${entry.textContent ?? ""}`),
    );
    expect(drawn).toEqual([
      "m0",
      "m1",
      "card muted: added before the reply",
      "report",
      "err: That window wasn’t open",
      "bubble bubble-ai muted: …",
      "err: the engine is paused",
      "end",
    ]);
  });

  const reply = "## Today\n**10:00** standup in `#team`\n- <img src=x onerror=alert(1)>";
  const drawn = (role: string) => {
    const view = render(
      <ChatBody
        messages={[checked(ChatMessage, { id: "m", role, content: reply })]}
        local={[]}
        sending={false}
        err=""
      />,
    );
    return view.container.querySelector("[data-message='m']") as HTMLElement;
  };

  test("the agent's reply is drawn from its markdown, and nothing in it becomes markup of the page", () => {
    const bubble = drawn("assistant");
    expect(bubble.querySelector(".md-body .md-h")?.textContent).toBe("Today");
    expect(bubble.querySelector(".md-body b")?.textContent).toBe("10:00");
    expect(bubble.querySelector(".md-body code.md-code")?.textContent).toBe("#team");
    expect(bubble.querySelector(".md-body ul.md-list li")?.textContent).toBe("<img src=x onerror=alert(1)>");
    expect(bubble.querySelector("img")).toBeNull();
    expect(bubble.textContent).not.toContain("**");
  });

  test.each(["user", "system"])("a %s message shows exactly as written", (role) => {
    const bubble = drawn(role);
    expect(bubble.querySelector(".md-body")).toBeNull();
    expect(bubble.textContent).toBe(reply);
  });
});
