import { describe, expect, test } from "vitest";
import { ChatCard, Conversation } from "../../client/records";
import { checked } from "../../testing/records";
import { cardClass, cardFootLabel, cardLastLine, modeTag, RECENT_SHOWN, searchConversations } from "./card-rules";

const card = (changes: Record<string, unknown>): ChatCard =>
  checked(ChatCard, { key: "custom", title: "t", mode: "agent", ...changes });

describe("card foot line", () => {
  test.each<[string, Record<string, unknown>, string]>([
    ["VS Code open", { key: "vscode", available: true, project: "billing" }, "billing"],
    ["VS Code busy, no project", { key: "vscode", available: true, busy: true }, "VS Code · working"],
    ["VS Code not open", { key: "vscode", available: false, project: "billing" }, "Not open"],
    ["agent with every skill", { key: "agent", skills: null }, "Agent"],
    ["agent with one skill", { skills: ["a"] }, "Agent · 1 skill"],
    ["agent with no skills listed", { skills: [] }, "Agent · 0 skills"],
    ["agent with two skills", { skills: ["a", "b"] }, "Agent · 2 skills"],
    ["plain chat whatever its skills", { mode: "chat", skills: ["a", "b"] }, "Chat"],
    [
      "web with a chosen profile",
      { key: "web", mode: "chat", chrome: { chosen: { name: "Work" }, open: [{ name: "Home" }] } },
      "Chat · Chrome: Work",
    ],
    [
      "web with open profiles only",
      { key: "web", mode: "chat", chrome: { chosen: null, open: [{ name: "Home" }, { name: "Work" }] } },
      "Chat · Chrome: Home",
    ],
    ["web with no profile", { key: "web", mode: "chat", chrome: { chosen: null, open: [] } }, "Chat"],
  ])("%s", (_, changes, foot) => {
    expect(cardFootLabel(card(changes))).toBe(foot);
  });
});

describe("card last line", () => {
  test.each<[string, Record<string, unknown>, string]>([
    [
      "the user's last message",
      {
        recent: [
          { role: "assistant", text: "a" },
          { role: "user", text: "b" },
        ],
      },
      "You: b",
    ],
    ["the agent's last message", { recent: [{ role: "assistant", text: "done" }] }, "done"],
    [
      "VS Code not open, no messages",
      { key: "vscode", available: false, reason: "VS Code is not open." },
      "VS Code is not open.",
    ],
    ["nothing yet", { recent: [] }, "No messages yet"],
  ])("%s", (_, changes, line) => {
    expect(cardLastLine(card(changes))).toBe(line);
  });
});

test.each<[Record<string, unknown>, string]>([
  [{ key: "freelance" }, "dir-card k-freelance"],
  [{ key: "freelance", color: "rose" }, "dir-card k-freelance pal-rose"],
  [{ key: "something-new" }, "dir-card k-custom"],
])("card classes for %j", (changes, classes) => {
  expect(cardClass(card(changes))).toBe(classes);
});

test.each([
  [0, "Chat"],
  [1, "Agent"],
  [3, "Agent"],
])("%i selected skills give the mode tag %s", (count, tag) => {
  expect(modeTag(count)).toBe(tag);
});

describe("recent chats search", () => {
  const conversation = (id: number, title: string, last?: string): Conversation =>
    checked(Conversation, { id: `c${id}`, title, last_message: last, updated_at: 0 });
  const list = [
    conversation(1, "Python Tutor", "loops next"),
    conversation(2, "Garden", "Tomatoes after the FROST"),
    conversation(3, "Taxes"),
  ];

  test.each<[string, string[]]>([
    ["", ["c1", "c2", "c3"]],
    ["python", ["c1"]],
    ["frost", ["c2"]],
    ["T", ["c1", "c2", "c3"]],
    ["nothing like it", []],
  ])("%j matches %j", (search, ids) => {
    expect(searchConversations(list, search).map((c) => c.id)).toEqual(ids);
  });

  test("more matches than fit show the first ones in the control plane's order", () => {
    const many = Array.from({ length: 55 }, (_, i) => conversation(i, `Chat ${i}`));
    const shown = searchConversations(many, "chat");
    expect(shown).toHaveLength(RECENT_SHOWN);
    expect(shown[0]?.id).toBe("c0");
    expect(shown[RECENT_SHOWN - 1]?.id).toBe(`c${RECENT_SHOWN - 1}`);
  });
});
