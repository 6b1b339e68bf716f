import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { ApiError, onTargetRefused, resetClientForTests, setRequestTarget } from "./api";
import { saveThroughShell } from "./shell-download";
import { installFakeBridge, type FakeBridge } from "../testing/fakes";

let shell: FakeBridge;
beforeEach(() => {
  resetClientForTests();
  shell = installFakeBridge();
});
afterEach(() => {
  onTargetRefused(null);
  shell.restore();
});

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

test("for another computer the target goes as its header value, and a 409 makes the page check that computer", async () => {
  setRequestTarget("Anna’s laptop");
  const refused = vi.fn();
  onTargetRefused(refused);
  shell.answer("download_file", { value: { file: "/d/x" } });
  const saving = saveThroughShell("/api/files/download?path=x", "x", undefined);
  await settled();
  const asked = shell.callsOf("download_file")[0];
  expect(asked?.["target"]).toBe("UTF-8''Anna%E2%80%99s%20laptop");
  shell.fire("zul://download", { id: asked?.["id"], status: 409, body: '{"detail":"unknown target"}' });
  const failure = await saving.catch((error: unknown) => error);
  expect(failure).toBeInstanceOf(ApiError);
  expect([(failure as ApiError).status, (failure as ApiError).detail]).toEqual([409, "unknown target"]);
  expect(refused).toHaveBeenCalledWith("Anna’s laptop");
});

test("news that comes before the shell's answer to the call is not lost", async () => {
  let answer: (value: unknown) => void = () => undefined;
  const bridge = window.__ZUL_SHELL__;
  if (!bridge) throw new Error("no bridge");
  const invoke = vi.spyOn(bridge, "invoke").mockImplementation((name) => {
    if (name !== "download_file") return Promise.resolve(null);
    return new Promise((resolve) => (answer = resolve));
  });
  const saving = saveThroughShell("/api/files/download?path=x", "x");
  await settled();
  const id = (invoke.mock.calls[0]?.[1] as Record<string, unknown>)["id"];
  shell.fire("zul://download", { id, done: true, file: "/d/x", received: 1 });
  answer({ file: "/d/x" });
  expect(await saving).toBe("/d/x");
});

test("a bridge that does not fetch files itself leaves the saving to the page", async () => {
  expect(await saveThroughShell("/api/files/download?path=x", "x")).toBeNull();
});
