import { useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText } from "../../client/api";
import { endpoint } from "../../client/contract";
import { AppLink } from "../../client/records";
import { appSizeLine } from "./pairing-rules";
import { QrCode } from "./QrCode";
import "./pairing.css";

/** The QR code the phone's camera reads to download the phone app from this PC, once. */
export function PhoneAppCard({ startOpen, onClose }: { startOpen: boolean; onClose: () => void }) {
  // Open from the first draw when told to start open, so its close button can take the focus.
  const [open, setOpen] = useState(startOpen);
  const [answer, setAnswer] = useState<AppLink | null>(null);
  const [error, setError] = useState("");
  const asked = useRef(0);

  const offer = (): void => {
    const ticket = ++asked.current;
    setOpen(true);
    setError("");
    setAnswer(null);
    ask(endpoint("phoneApp")).then(
      (link) => ticket === asked.current && setAnswer(link),
      (failure: unknown) => ticket === asked.current && setError(errorText(failure)),
    );
  };
  useEffect(() => {
    if (startOpen) offer();
  }, []);

  if (!open) return null;
  const close = (): void => {
    setOpen(false);
    onClose();
  };

  return (
    <div class="card col center pair-phone-app">
      <div class="row">
        <span class="lbl grow left">Get ZUL on your phone</span>
        <button type="button" class="ibtn bare" aria-label="Close" title="Close" onClick={close}>
          ✕
        </button>
      </div>
      {error && <div class="err">{error}</div>}
      {!answer && !error && <p class="muted">Preparing the link…</p>}
      {answer && !answer.available && <div class="warn">{answer.reason}</div>}
      {answer?.available && (
        <>
          {answer.qr_svg ? (
            <QrCode svg={answer.qr_svg} label="Phone app QR code" pixels={210} />
          ) : (
            <div class="warn">{answer.qr_error || "The QR encoder is not installed."}</div>
          )}
          <p class="muted pair-app-note">
            Point the phone's camera at the QR code, then open the download. Android will ask once to allow installing
            apps from your browser — that prompt is Android's, not ZUL's.
          </p>
          <p class="muted tiny mono pair-app-url">{answer.url}</p>
          <p class="muted tiny pair-app-size">{appSizeLine(answer)}</p>
          <button type="button" class="btn small" onClick={offer}>
            New QR code
          </button>
        </>
      )}
    </div>
  );
}
