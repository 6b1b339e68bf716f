import { platformTexts } from "../../client/platform";

/** Whether the panel window currently shows in screenshots, read from the shell's capture status. */
export function captureAllowed(status: string): boolean {
  return status === "Allowed" || status === "Off (test mode)";
}

/** The one line under "Allow screenshots of ZUL". */
export function captureLine(status: string): string {
  switch (status) {
    case "Unknown":
      return "Capture state unknown.";
    case "Off (test mode)":
      return "On for this session (started with ZUL_ALLOW_CAPTURE=1).";
    case "Allowed":
      return "ZUL's window shows in screenshots and screen shares.";
    case "Unsupported":
      return platformTexts().captureUnsupported;
    default:
      return "Off — ZUL's window is hidden from screenshots and screen shares. Nothing else is.";
  }
}
