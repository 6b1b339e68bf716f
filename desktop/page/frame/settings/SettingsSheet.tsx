import { MindView } from "../../tools/skills/MindView";
import { useEscapeToClose } from "../Sheet";
import { AccentPicker } from "./AccentPicker";
import { ApiToolsCard } from "./ApiToolsCard";
import { CaptureSwitch } from "./CaptureSwitch";
import { ModelCard } from "./ModelCard";
import { PauseButton } from "./PauseButton";
import { QuitCard } from "./QuitCard";

interface Props {
  captureStatus: string;
  setCaptureStatus: (status: string) => void;
  onClose: () => void;
}

/** The settings sheet: it only arranges the cards, each of which talks for itself. */
export function SettingsSheet({ captureStatus, setCaptureStatus, onClose }: Props) {
  useEscapeToClose(onClose);
  return (
    <section class="sheet" aria-label="Settings">
      <div class="sheet-head">
        <h2>Settings</h2>
        <button class="ibtn" type="button" aria-label="Close settings" title="Close settings" onClick={onClose}>
          ✕
        </button>
      </div>
      <div class="body">
        <div class="card row">
          <div class="grow">
            <b>Pause ZUL</b>
            <div class="muted">
              Stops new work everywhere — the loop, scheduled jobs, the phone. Anything running finishes.
            </div>
          </div>
          <PauseButton />
        </div>
        <ApiToolsCard />
        <ModelCard />
        <div class="lbl">Theme</div>
        <AccentPicker />
        <div class="lbl">Mind</div>
        <MindView />
        <div class="lbl">This window</div>
        <CaptureSwitch status={captureStatus} setStatus={setCaptureStatus} />
        <QuitCard />
      </div>
    </section>
  );
}
