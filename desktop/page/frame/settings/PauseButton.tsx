import { tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { refreshDevices, useLiveStatus } from "../../client/live-status";

const PAUSE_REASON = "paused from the panel";

/** Pauses or resumes all new work; the engine state then updates the button and the frame's strip. */
export function PauseButton() {
  const paused = useLiveStatus().engine?.paused ?? false;
  const slot = useBusySlot();
  const toggle = (): void => {
    void slot.run(paused ? "resume" : "pause", async () => {
      if (paused) await tell(endpoint("engineResume"));
      else await tell(endpoint("enginePause"), { reason: PAUSE_REASON });
      await refreshDevices();
    });
  };
  return (
    <button
      class={paused ? "btn small primary" : "btn small"}
      title="Stops new work everywhere — the loop, scheduled jobs, the phone. Anything already running finishes."
      disabled={!!slot.busy}
      onClick={toggle}
    >
      {slot.busy === "resume" ? "Resuming…" : slot.busy === "pause" ? "Pausing…" : paused ? "Resume" : "Pause"}
    </button>
  );
}
