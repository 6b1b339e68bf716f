import { Fragment } from "preact";
import { useEffect, useState } from "preact/hooks";
import { ask, errorText } from "../../client/api";
import { endpoint } from "../../client/contract";
import { currentPlatform } from "../../client/platform";
import { MicStatus } from "../../client/records";
import { invoke } from "../../client/shell";
import { MIC_HELP_TEXTS, micHelpForm, type Piece, settingsFailedText } from "./mic-help";
import { ignore } from "../../client/ignore";

function Pieces({ pieces }: { pieces: Piece[] }) {
  return (
    <>
      {pieces.map((piece, index) =>
        typeof piece === "string" ? <Fragment key={index}>{piece}</Fragment> : <b key={index}>{piece.bold}</b>,
      )}
    </>
  );
}

/**
 * Why the microphone cannot be used and where to fix it. The machine's microphone status is read
 * once when the card appears; it may arrive later and change the form shown.
 */
export function MicHelpCard({ code }: { code: string }) {
  const [status, setStatus] = useState<MicStatus | undefined>(undefined);
  const [opened, setOpened] = useState("");
  useEffect(() => {
    let current = true;
    ask(endpoint("micStatus")).then((answer) => current && setStatus(answer), ignore);
    return () => {
      current = false;
    };
  }, []);
  const form = micHelpForm(code, status);
  const texts = MIC_HELP_TEXTS[currentPlatform()][form];
  const settings = texts.settings;
  const openSettings = (page: string): void => {
    invoke<unknown>("open_settings", { page }).then(
      (answer) => setOpened(typeof answer === "string" ? answer : ""),
      (error: unknown) => setOpened(settingsFailedText(errorText(error))),
    );
  };
  return (
    <div class="voice-fix-card" data-form={form} role="status">
      <b>{texts.title}</b>
      <div class="muted">
        <Pieces pieces={texts.lines} />
      </div>
      {texts.steps && (
        <ol class="steps">
          {texts.steps.map((step, index) => (
            <li key={index}>
              <Pieces pieces={step} />
            </li>
          ))}
        </ol>
      )}
      {texts.footnote && <div class="muted tiny">{texts.footnote}</div>}
      {settings && (
        <button type="button" class="btn primary small" onClick={() => openSettings(settings.page)}>
          {settings.caption}
        </button>
      )}
      {settings && opened && <div class="muted tiny">{opened}</div>}
    </div>
  );
}
