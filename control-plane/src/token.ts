import { randomBytes, timingSafeEqual } from "node:crypto";
import { mkdir, writeFile, chmod } from "node:fs/promises";
import path from "node:path";

export const TOKEN_FILE = path.join("secrets", "local_api_token");

/** A fresh random token: 32 bytes, URL-safe base64 without padding. */
export function newToken(): string {
  return randomBytes(32).toString("base64url");
}

/** Writes the token for the shell to hand to the page; only the owner may read it. */
export async function writeTokenFile(projectRoot: string, token: string): Promise<string> {
  const file = path.join(projectRoot, TOKEN_FILE);
  await mkdir(path.dirname(file), { recursive: true, mode: 0o700 });
  await writeFile(file, token, { encoding: "utf8", mode: 0o600 });
  // An existing file keeps its old mode on overwrite; make sure it is owner-only.
  await chmod(file, 0o600);
  return file;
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
