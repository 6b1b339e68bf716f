import { access, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { describe, expect, test } from "vitest";
import { TOKEN_ENTROPY, WINDOWS_TOKEN_FILE, windowsProtectCommand, writeTokenFile } from "./token.js";

describe("the Windows token file", () => {
  test("is written through the protect step alone: no plain copy is left beside it", async () => {
    const root = await mkdtemp(path.join(os.tmpdir(), "zul-token-"));
    try {
      // A plain copy an older simulator left behind.
      await mkdir(path.join(root, "secrets"));
      await writeFile(path.join(root, "secrets", "local_api_token"), "tok-0");
      const protectedFiles: Array<[string, string]> = [];
      const written = await writeTokenFile(root, "tok-1", async (file, token) => {
        protectedFiles.push([file, token]);
      });
      expect(protectedFiles).toEqual([[path.join(root, WINDOWS_TOKEN_FILE), "tok-1"]]);
      expect(written).toBe(path.join(root, WINDOWS_TOKEN_FILE));
      await expect(access(path.join(root, "secrets", "local_api_token"))).rejects.toThrow();
    } finally {
      await rm(root, { recursive: true, force: true });
    }
  });

  test("elsewhere is the plain owner-only file", async () => {
    const root = await mkdtemp(path.join(os.tmpdir(), "zul-token-"));
    try {
      const written = await writeTokenFile(root, "tok-2", undefined);
      expect(await readFile(written, "utf8")).toBe("tok-2");
      expect(written).toBe(path.join(root, "secrets", "local_api_token"));
    } finally {
      await rm(root, { recursive: true, force: true });
    }
  });

  test("is protected for the current user with the shared entropy, and the token never reaches the command line", async () => {
    const command = windowsProtectCommand("C:\\zul\\secrets\\local_api_token.dpapi");
    // The shell decrypts with its build's default entropy: the two must not drift apart.
    const shellBuild = await readFile(
      new URL("../../desktop/shell/cmake/windows-backend.cmake", import.meta.url),
      "utf8",
    );
    expect(shellBuild).toContain(`set(ZUL_TOKEN_ENTROPY "${TOKEN_ENTROPY}"`);
    const script = command.args.at(-1) ?? "";
    expect(script).toContain(`GetBytes('${TOKEN_ENTROPY}')`);
    expect(script).toContain("'CurrentUser'");
    expect(script).toContain("[Console]::In.ReadToEnd()");
    // The path goes through the environment, so no quoting of it can change the script.
    expect(script).not.toContain("local_api_token.dpapi");
    expect(command.env).toEqual({ ZUL_TOKEN_DPAPI_FILE: "C:\\zul\\secrets\\local_api_token.dpapi" });
  });
});
