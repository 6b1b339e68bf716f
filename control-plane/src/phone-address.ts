import type { NetworkInterfaceInfo } from "node:os";

export type Interfaces = NodeJS.Dict<NetworkInterfaceInfo[]>;

/** Home and office networks first, then carrier-grade and overlay networks (Tailscale), then any other. */
const RANKS: [RegExp, number][] = [
  [/^192\.168\./, 0],
  [/^10\./, 0],
  [/^172\.(1[6-9]|2\d|3[01])\./, 0],
  [/^100\.(6[4-9]|[7-9]\d|1[01]\d|12[0-7])\./, 1],
];

function rank(address: string): number {
  if (/^169\.254\./.test(address)) return Number.POSITIVE_INFINITY; // link-local: no phone reaches it
  return RANKS.find(([pattern]) => pattern.test(address))?.[1] ?? 2;
}

/**
 * The address of this machine that a phone beside it could reach: an IPv4 address of a network
 * interface other than the loopback, preferring a private (home or office) network. Null when
 * there is none, so the caller falls back to the address its own request came in on.
 */
export function phoneAddress(interfaces: Interfaces): string | null {
  const candidates = Object.values(interfaces)
    .flatMap((list) => list ?? [])
    .filter((info) => info.family === "IPv4" && !info.internal)
    .map((info) => info.address)
    .filter((address) => rank(address) !== Number.POSITIVE_INFINITY);
  candidates.sort((a, b) => rank(a) - rank(b));
  return candidates[0] ?? null;
}
