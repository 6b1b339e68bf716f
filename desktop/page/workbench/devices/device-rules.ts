/** Which device acts, which can take the work over, and the texts that name them. */
import type { Device } from "../../client/records";

export const isPhone = (device: Device): boolean => device.device_type === "phone";

/** The device whose name is the target while one is set, else this PC; none when neither is found. */
export function actingDevice(devices: readonly Device[], target: string): Device | undefined {
  return target ? devices.find((d) => d.name === target) : devices.find((d) => d.self);
}

export function devicesButtonTitle(acting: Device | undefined): string {
  if (!acting) return "Devices and pairing";
  return `Acting on ${acting.name} (${acting.zul_address || "…"}) — devices and pairing`;
}

/** A row can be chosen unless it is a phone, or a computer other than this PC that is offline. */
export function canAct(device: Device): boolean {
  return !isPhone(device) && (device.online || device.self);
}

/** The first online computer in list order that is not the one acting now; the work can move there. */
export function handoffCandidate(devices: readonly Device[], target: string): Device | undefined {
  const computers = devices.filter((d) => !isPhone(d));
  const current = target ? computers.find((d) => d.name === target) : computers.find((d) => d.self);
  return computers.find((d) => d !== current && d.online);
}

/** What the browser asks before a device is removed. */
export function removalQuestion(device: Device): string {
  if (device.admin)
    return (
      `${device.name} is the admin phone. It can only be unlinked from itself.\n\n` +
      "Remove it anyway only if it is lost or stolen. Remove it now?"
    );
  return `Remove ${device.name} (${device.zul_address || device.id})? It will need a new QR code to come back.`;
}
