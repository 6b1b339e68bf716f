import { useState } from "preact/hooks";
import { tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { platformTexts } from "../../client/platform";
import { invoke } from "../../client/shell";
import { ignore } from "../../client/ignore";

/** How long "Stop ZUL" waits for the control plane before closing the panel anyway. */
export const QUIT_WAIT_MS = 3000;

function closePanel(): void {
  invoke("quit_panel").catch(ignore);
}

/** Closes the panel alone, or stops the control plane first; the second needs a confirming click. */
export function QuitCard() {
  const [armed, setArmed] = useState(false);
  const [stopping, setStopping] = useState(false);
  const stopEverything = async (): Promise<void> => {
    setStopping(true);
    // A control plane that is down or hanging must not keep the panel open.
    const quit = tell(endpoint("quit")).catch(ignore);
    await Promise.race([quit, new Promise((resolve) => setTimeout(resolve, QUIT_WAIT_MS))]);
    closePanel();
  };
  return (
    <div class="card col">
      <div>
        <b>Close ZUL</b>
        <div class="muted">{platformTexts().reopenHint}</div>
      </div>
      <div class="row wrap">
        <button class="btn small" title="Your phone can still reach this PC" onClick={closePanel}>
          Close panel
        </button>
        {armed ? (
          <button class="btn small danger" disabled={stopping} onClick={() => void stopEverything()}>
            Stop ZUL and the phone link
          </button>
        ) : (
          <button class="btn small danger" onClick={() => setArmed(true)}>
            Quit ZUL
          </button>
        )}
      </div>
      {armed && (
        <div class="muted">
          {stopping
            ? "Stopping ZUL…"
            : "Quit stops ZUL on this PC: your phone cannot reach it until you open ZUL again."}
        </div>
      )}
    </div>
  );
}
