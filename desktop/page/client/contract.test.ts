import { expect, test } from "vitest";
import { CONTRACT, endpoint } from "./contract";
import { unusableSegmentText } from "./paths";

test.each([
  ["a plain id", endpoint("schedulePause", { id: "job-1" }).path, "/api/cron/job-1/pause"],
  [
    "an id that would reach another endpoint",
    endpoint("approvalDecide", { id: "../engine/pause?" }).path,
    "/api/approvals/..%2Fengine%2Fpause%3F",
  ],
  [
    "two values",
    endpoint("conversationAttachmentRemove", { id: "c 1", item: "a/b" }).path,
    "/api/conversations/c%201/attachments/a%2Fb",
  ],
  [
    "a query; null left out",
    endpoint("vscodeChat", {}, { limit: 60, session: null }).path,
    "/api/vscode/chat?limit=60",
  ],
  [
    "a query value encoded",
    endpoint("screenCapture", {}, { describe: true, match: "vs code&x=1" }).path,
    "/api/screen?describe=true&match=vs%20code%26x%3D1",
  ],
  [
    "a form-encoded query as it is",
    endpoint("folder", {}, new URLSearchParams({ path: "C:\\a b" })).path,
    "/api/files/list?path=C%3A%5Ca+b",
  ],
  ["no query", endpoint("tasks", {}, {}).path, "/api/tasks"],
])("%s", (_name, path, expected) => {
  expect(path).toBe(expected);
});

test.each(["", ".", ".."])("%j is refused as a value", (value) => {
  expect(() => endpoint("skill", { name: value })).toThrow(unusableSegmentText(value));
});

test("a call carries its method and answer schema", () => {
  expect(endpoint("modelKeyForget", { id: "openai" })).toMatchObject({
    method: "DELETE",
    answer: CONTRACT.model.answer,
  });
  expect(endpoint("voiceStop").answer).toBeNull();
});

test("each method and path is written once, apart from the two readings of the browser's tab", () => {
  const seen = Object.values(CONTRACT).map(({ method, path }) => `${method} ${path}`);
  const twice = seen.filter((key, at) => seen.indexOf(key) !== at);
  expect(twice).toEqual(["GET /api/browser/context"]);
});
