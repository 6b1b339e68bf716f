import { describe, expect, test } from "vitest";
import { endpoint } from "./contract";
import { pathSegment, unusableSegmentText } from "./paths";

describe("pathSegment and the contract's paths", () => {
  test.each([
    ["an ordinary id", "a1", "/api/approvals/a1"],
    ["an id that tries to climb to another endpoint", "../engine/pause?", "/api/approvals/..%2Fengine%2Fpause%3F"],
    ["a name with a hash and a percent", "100% #1", "/api/approvals/100%25%20%231"],
    ["three dots, which is a name", "...", "/api/approvals/..."],
    ["a number", 7, "/api/approvals/7"],
  ])("%s stays one segment", (_, value, path) => {
    expect(endpoint("approvalDecide", { id: value }).path).toBe(path);
    // The browser keeps it where it was put.
    expect(new URL(path, "http://127.0.0.1:8765").pathname).toBe(path);
  });

  test("every inserted value is its own segment", () => {
    expect(endpoint("conversationAttachmentRemove", { id: "a/b", item: "c" }).path).toBe(
      "/api/conversations/a%2Fb/attachments/c",
    );
  });

  test.each(["", ".", ".."])("%j is refused", (value) => {
    expect(() => pathSegment(value)).toThrow(unusableSegmentText(value));
    expect(() => endpoint("schedulePause", { id: value })).toThrow(unusableSegmentText(value));
  });
});
