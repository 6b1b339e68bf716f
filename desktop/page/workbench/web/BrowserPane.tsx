import { useState } from "preact/hooks";
import { ask, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { TabContext } from "../../client/records";
import { ActionButton } from "../../kit/ActionButton";
import { useFieldText } from "../../kit/field-text";
import { addressProblem, START_ADDRESS } from "./browser-address";

/** Page text shown of the active tab, in UTF-16 code units. */
export const TAB_TEXT_LIMIT = 2500;

export const BROWSER_NOT_RUNNING_TEXT = "ZUL’s browser is not running, so there is no tab to read.";

/** Starts the agent's own browser (not the user's Chrome). */
export function launchAgentBrowser(): Promise<unknown> {
  return tell(endpoint("browserLaunch"), {});
}

/** Opens an address in the agent's own browser and reads back what its active tab shows. */
export function BrowserPane() {
  const address = useFieldText(START_ADDRESS);
  const [tab, setTab] = useState<TabContext | null>(null);
  const slot = useBusySlot();

  const openAddress = (): void => {
    const url = address.now();
    const problem = addressProblem(url);
    if (problem) {
      slot.setErr(problem);
      return;
    }
    void slot.run("open", () => tell(endpoint("browserOpen"), { url }));
  };
  const readContext = async (): Promise<void> => setTab(await ask(endpoint("browserTab")));
  const readTab = (): void => void slot.run("read", readContext);
  // Launched from here, the user wants the tab: it is read as soon as the browser runs.
  const launchAndRead = (): void =>
    void slot.run("launch", async () => {
      await launchAgentBrowser();
      await readContext();
    });

  return (
    <div class="body">
      <div class="muted">
        ZUL uses its own Chrome profile inside the project — your normal Chrome is untouched. Sign in to your sites
        there once.
      </div>
      <form
        class="row"
        onSubmit={(event) => {
          event.preventDefault();
          openAddress();
        }}
      >
        <input class="input grow" aria-label="Web address" value={address.text} onInput={address.onInput} />
        <button type="submit" class="btn primary" disabled={!!slot.busy} aria-busy={slot.busy === "open"}>
          {slot.busy === "open" ? "Opening…" : "Open"}
        </button>
      </form>
      <div class="row">
        <ActionButton slot={slot} name="read" running="Reading…" onClick={readTab}>
          Read active tab
        </ActionButton>
      </div>
      {tab && !tab.running && (
        <div class="card col tight" data-tab="not-running">
          <div class="muted">{BROWSER_NOT_RUNNING_TEXT}</div>
          <div class="row">
            <ActionButton
              slot={slot}
              name="launch"
              running="Launching…"
              class="btn small primary"
              onClick={launchAndRead}
            >
              Launch ZUL browser
            </ActionButton>
          </div>
        </div>
      )}
      {tab?.running && (
        <div class="card col tight" data-tab>
          <div class="row">
            <b class="grow ellipsis">{tab.title}</b>
            <span class="chip s-idle">{tab.platform}</span>
          </div>
          <div class="muted mono ellipsis">{tab.url}</div>
          {tab.selected !== "" && (
            <>
              <div class="lbl">Selected</div>
              <p class="keeplines">{tab.selected}</p>
            </>
          )}
          <pre class="out">{tab.text.slice(0, TAB_TEXT_LIMIT)}</pre>
        </div>
      )}
      {slot.err && (
        <div class="card muted" role="status">
          {slot.err}
        </div>
      )}
    </div>
  );
}
