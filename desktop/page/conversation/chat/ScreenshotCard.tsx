import type { ScreenCapture } from "../../client/records";
import { useScreenshot } from "../use-screenshot";

/** One screen capture in the chat body. */
export function ScreenshotCard({ capture }: { capture: ScreenCapture }) {
  const picture = useScreenshot(capture.path);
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
