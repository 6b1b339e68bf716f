import { errorText, request } from "../../client/api";
import { apiPath } from "../../client/paths";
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
    const path = apiPath`/api/devices/${device.id}/revoke`;
    await (device.admin ? request("POST", path, { lost: true }) : request("POST", path));
    await refreshDevices();
  } catch (error) {
    window.alert(errorText(error));
  }
}
