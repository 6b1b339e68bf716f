import { useLiveSelection } from "../../client/live-status";
import { Icon } from "../../kit/icons";
import { actingDevice, devicesButtonTitle } from "./device-rules";

/** The header's devices button: names the acting device in its tooltip and opens the devices sheet. */
export function DevicesButton({ onOpen }: { onOpen: () => void }) {
  const title = useLiveSelection((live) => devicesButtonTitle(actingDevice(live.devices, live.target)));
  return (
    <button class="ibtn" type="button" aria-label="Devices" title={title} onClick={onOpen}>
      <Icon name="devices" size={18} />
    </button>
  );
}
