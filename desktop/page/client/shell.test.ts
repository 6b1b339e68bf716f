import { afterEach, describe, expect, test, vi } from "vitest";
import { NO_SHELL_TEXT, invoke, listen, startResizeDrag } from "./shell";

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
});
