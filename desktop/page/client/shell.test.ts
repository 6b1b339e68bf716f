import { afterEach, describe, expect, test, vi } from "vitest";
import { NO_SHELL_TEXT, invoke, listen, startResizeDrag, unsendableText } from "./shell";

afterEach(() => {
  delete window.__ZUL_SHELL__;
});

describe("shell bridge wrapper", () => {
  test("outside the shell, invoke rejects with a clear text and listen is inert", async () => {
    await expect(invoke("local_token")).rejects.toThrow(NO_SHELL_TEXT);
    const unlisten = listen("zul://toggle", () => undefined);
    expect(unlisten).toBeTypeOf("function");
    expect(() => startResizeDrag("West")).not.toThrow();
  });

  test("inside the shell, calls go through the bridge with an arguments object", async () => {
    const bridge = {
      invoke: vi.fn().mockResolvedValue("tok"),
      listen: vi.fn().mockReturnValue(() => undefined),
      startResizeDrag: vi.fn(),
    };
    window.__ZUL_SHELL__ = bridge;
    await expect(invoke("local_token")).resolves.toBe("tok");
    expect(bridge.invoke).toHaveBeenCalledWith("local_token", {});
    startResizeDrag("SouthWest");
    expect(bridge.startResizeDrag).toHaveBeenCalledWith("SouthWest");
  });

  test.each([
    [
      "a cycle",
      () => {
        const args: Record<string, unknown> = {};
        args["self"] = args;
        return args;
      },
    ],
    ["a BigInt", () => ({ size: 10n })],
  ])("arguments holding %s reject with a text naming the command, and nothing is sent", async (_, makeArgs) => {
    const bridge = { invoke: vi.fn(), listen: vi.fn(), startResizeDrag: vi.fn() };
    window.__ZUL_SHELL__ = bridge;
    const outcome = await invoke("save_accent", makeArgs()).catch((error: unknown) => error);
    expect(typeof outcome).toBe("string");
    expect(outcome).toMatch(new RegExp(`^${unsendableText("save_accent", "")}.+`));
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
