import { spawn } from "node:child_process";
import { randomBytes, timingSafeEqual } from "node:crypto";
import { mkdir, writeFile, chmod, rm } from "node:fs/promises";
import path from "node:path";

export const TOKEN_FILE = path.join("secrets", "local_api_token");
/** The copy the Windows shell reads: a DPAPI blob for the signed-in Windows user. */
export const WINDOWS_TOKEN_FILE = path.join("secrets", "local_api_token.dpapi");
/** The DPAPI secondary entropy; the shell's build setting ZUL_TOKEN_ENTROPY must be the same. */
export const TOKEN_ENTROPY = "zul-desktop-1";

/**
 * PowerShell that protects its standard input for the current Windows user (with the entropy,
 * no dialog) into the file named by ZUL_TOKEN_DPAPI_FILE. The token travels on standard input,
 * never on a command line that other processes can read.
 */
export function windowsProtectCommand(file: string): { program: string; args: string[]; env: Record<string, string> } {
  const script = [
    "Add-Type -AssemblyName System.Security",
    "$plain = [Text.Encoding]::UTF8.GetBytes([Console]::In.ReadToEnd())",
    `$entropy = [Text.Encoding]::ASCII.GetBytes('${TOKEN_ENTROPY}')`,
    "$blob = [Security.Cryptography.ProtectedData]::Protect($plain, $entropy, 'CurrentUser')",
    "[IO.File]::WriteAllBytes($env:ZUL_TOKEN_DPAPI_FILE, $blob)",
  ].join("; ");
  return {
    program: "powershell.exe",
    args: ["-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script],
    env: { ZUL_TOKEN_DPAPI_FILE: file },
  };
}

/** Writes the DPAPI-protected token file of the Windows shell. */
export function protectForWindowsUser(file: string, token: string): Promise<void> {
  const command = windowsProtectCommand(file);
  return new Promise((resolve, reject) => {
    const child = spawn(command.program, command.args, {
      env: { ...process.env, ...command.env },
      stdio: ["pipe", "ignore", "pipe"],
      windowsHide: true,
    });
    let errors = "";
    child.stderr.on("data", (chunk: Buffer) => (errors += chunk.toString()));
    child.on("error", reject);
    child.on("close", (code) =>
      code === 0 ? resolve() : reject(new Error(`could not protect the token for Windows: ${errors.trim()}`)),
    );
    child.stdin.end(token, "utf8");
  });
}

/** A fresh random token: 32 bytes, URL-safe base64 without padding. */
export function newToken(): string {
  return randomBytes(32).toString("base64url");
}

/**
 * Writes the token for the shell to hand to the page; only the owner may read it. On Windows
 * (`protect` given) only its DPAPI-protected form, which is what the Windows shell reads: a plain
 * copy beside it would let anyone who can read the folder skip DPAPI, so an old one is removed.
 */
export async function writeTokenFile(
  projectRoot: string,
  token: string,
  protect: ((file: string, token: string) => Promise<void>) | undefined = process.platform === "win32"
    ? protectForWindowsUser
    : undefined,
): Promise<string> {
  const plain = path.join(projectRoot, TOKEN_FILE);
  await mkdir(path.dirname(plain), { recursive: true, mode: 0o700 });
  if (protect) {
    const file = path.join(projectRoot, WINDOWS_TOKEN_FILE);
    await protect(file, token);
    await rm(plain, { force: true });
    return file;
  }
  await writeFile(plain, token, { encoding: "utf8", mode: 0o600 });
  // An existing file keeps its old mode on overwrite; make sure it is owner-only.
  await chmod(plain, 0o600);
  return plain;
}

/** Constant-time comparison of a presented bearer token with ours. */
export function tokenMatches(expected: string, presented: string | undefined | null): boolean {
  if (typeof presented !== "string") return false;
  const a = Buffer.from(expected, "utf8");
  const b = Buffer.from(presented, "utf8");
  if (a.length !== b.length) {
    timingSafeEqual(a, a);
    return false;
  }
  return timingSafeEqual(a, b);
}

export function bearerToken(header: string | undefined): string | null {
  if (!header) return null;
  const match = /^Bearer (.+)$/.exec(header);
  return match?.[1] ?? null;
}
