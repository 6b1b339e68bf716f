import { MindView } from "../../workbench/skills/MindView";
import { Sheet } from "../../kit/Sheet";
import { ViewBoundary } from "../../kit/ViewBoundary";
import { AccentPicker } from "./AccentPicker";
import { ApiToolsCard } from "./ApiToolsCard";
import { CaptureSwitch } from "./CaptureSwitch";
import { ModelCard } from "./ModelCard";
import { PauseButton } from "./PauseButton";
import { QuitCard } from "./QuitCard";
import "./settings.css";

interface Props {
  captureStatus: string;
  setCaptureStatus: (status: string) => void;
  onClose: () => void;
}

/** The settings sheet: it only arranges the cards, each of which talks for itself (and fails alone). */
export function SettingsSheet({ captureStatus, setCaptureStatus, onClose }: Props) {
  return (
    <Sheet title="Settings" closeLabel="Close settings" onClose={onClose}>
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
        <ViewBoundary>
          <ApiToolsCard />
        </ViewBoundary>
        <ViewBoundary>
          <ModelCard />
        </ViewBoundary>
        <div class="lbl">Theme</div>
        <AccentPicker />
        <div class="lbl">Mind</div>
        <ViewBoundary>
          <MindView />
        </ViewBoundary>
        <div class="lbl">This window</div>
        <CaptureSwitch status={captureStatus} setStatus={setCaptureStatus} />
        <QuitCard />
      </div>
    </Sheet>
  );
}
