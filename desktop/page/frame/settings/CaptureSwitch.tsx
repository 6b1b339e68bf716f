import { useState } from "preact/hooks";
import { invoke } from "../../client/shell";
import { captureAllowed, captureLine } from "./capture-lines";

interface Props {
  status: string;
  setStatus: (status: string) => void;
}

/** Whether the panel window may show in screenshots; the shell answers the new capture status. */
export function CaptureSwitch({ status, setStatus }: Props) {
  const [calling, setCalling] = useState(false);
  const allowed = captureAllowed(status);
  const testMode = status === "Off (test mode)";
  const flip = async (): Promise<void> => {
    setCalling(true);
    try {
      setStatus(String(await invoke<string>("set_screenshots_allowed", { allowed: !allowed })));
    } catch {
      setStatus("Unknown");
    } finally {
      setCalling(false);
    }
  };
  return (
    <div class="card row">
      <div class="grow">
        <b>Allow screenshots of ZUL</b>
        <div class="muted">{captureLine(status)}</div>
      </div>
      <button
        class={allowed ? "switch switch-on" : "switch"}
        role="switch"
        aria-checked={allowed}
        aria-label="Allow screenshots of ZUL"
        disabled={calling || testMode}
        onClick={() => void flip()}
      />
    </div>
  );
}
