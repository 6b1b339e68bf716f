import { useEffect, useState } from "preact/hooks";
import { fetchScreenshot } from "../../client/api";
import type { ScreenCapture } from "../../client/records";

type Picture = { url: string } | "loading" | "gone";

/** The capture's image, fetched once per path and released when the card goes. */
function useCapturePicture(path: string): Picture {
  const [picture, setPicture] = useState<Picture>("loading");
  useEffect(() => {
    let shown = true;
    let made = "";
    setPicture("loading");
    fetchScreenshot(path).then(
      (url) => {
        made = url;
        if (shown) setPicture({ url });
        else URL.revokeObjectURL(url);
      },
      () => shown && setPicture("gone"),
    );
    return () => {
      shown = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [path]);
  return picture;
}

/** One screen capture in the chat body. */
export function ScreenshotCard({ capture }: { capture: ScreenCapture }) {
  const picture = useCapturePicture(capture.path);
  const windowTitle = capture.window?.title;
  return (
    <div class="card chat-shot-card">
      <div class="row">
        <span class="lbl grow">{windowTitle ? `window · ${windowTitle}` : "screen"}</span>
        {capture.device && <span class="chip s-idle">{capture.device}</span>}
        {capture.freshness && <span class="chip s-green">{capture.freshness}</span>}
      </div>
      {capture.window_not_found && <div class="warn">That window wasn’t open — this is the whole screen.</div>}
      {typeof picture === "object" && (
        <img class="shot" src={picture.url} alt={capture.description || "Captured screen"} />
      )}
      {picture === "gone" && <p class="muted">The image file is gone (only the last few captures are kept).</p>}
      {capture.description && <p>{capture.description}</p>}
    </div>
  );
}
