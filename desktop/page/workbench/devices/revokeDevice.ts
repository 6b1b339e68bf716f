import { errorText, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { refreshDevices } from "../../client/live-status";
import type { Device } from "../../client/records";
import { removalQuestion } from "./device-rules";

/**
 * Asks, then removes one device and re-reads the devices. The admin phone can only go as lost.
 * A failure is reported in an alert; the list stays as it was.
 */
export async function revokeDevice(device: Device): Promise<void> {
  if (!window.confirm(removalQuestion(device))) return;
  try {
    const revoke = endpoint("deviceRevoke", { id: device.id });
    await (device.admin ? tell(revoke, { lost: true }) : tell(revoke));
    await refreshDevices();
  } catch (error) {
    window.alert(errorText(error));
  }
}
