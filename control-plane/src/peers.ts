import { LINK_PREFIX } from "./routes/devices.js";

/** A peer on this machine: the loopback, as IPv4, IPv6 or IPv4 within IPv6. */
export function isLoopbackPeer(address: string | undefined): boolean {
  if (!address) return false;
  const v4 = address.startsWith("::ffff:") ? address.slice("::ffff:".length) : address;
  return /^127\.\d+\.\d+\.\d+$/.test(v4) || address === "::1";
}

/**
 * What another machine (the phone) may ask for: its single-use download link, nothing else. The
 * API and the event stream answer this machine only, whatever address they are reached on.
 */
export function servedToOtherMachines(method: string, pathname: string): boolean {
  return method === "GET" && pathname.startsWith(LINK_PREFIX);
}
