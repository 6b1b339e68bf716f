/**
 * The few texts that name things of the platform the panel runs on. The Windows shell serves the
 * page from its own origin (zul.localhost); everywhere else (the Linux shell, a plain browser)
 * the Linux wording applies, so no text sends a Linux user looking for a Start menu.
 */
import panel from "../panel-constants.json";

export type Platform = "windows" | "linux";

const WINDOWS_HOST = new URL(panel.appOrigins.windows).hostname;

/** Whether the page runs in the Windows shell, told by the origin it is served from. */
function onWindows(): boolean {
  return typeof location !== "undefined" && location.hostname === WINDOWS_HOST;
}

export function currentPlatform(): Platform {
  return onWindows() ? "windows" : "linux";
}

export interface PlatformTexts {
  /** What a request reports when nothing answers on the control plane's port. */
  unreachable: string;
  /** The capture line when the system cannot hide the window from capture. */
  captureUnsupported: string;
  /** Where to find the panel again after closing it. */
  reopenHint: string;
  /** The API token file, as the user would look for it. */
  tokenFile: string;
  /** The command line that adds a code workspace. */
  addWorkspace: string;
}

export const PLATFORM_TEXTS: Record<Platform, PlatformTexts> = {
  windows: {
    unreachable: "ZUL control plane is not running (start .tools\\start-zul.ps1)",
    captureUnsupported: "This Windows version cannot hide windows from capture.",
    reopenHint: "Open it again from the ZUL icon on the desktop or in the Start menu.",
    tokenFile: "secrets\\local_api_token.dpapi",
    addWorkspace: '.tools\\zul.ps1 workspace add "Name" C:\\path',
  },
  linux: {
    unreachable: "ZUL control plane is not running (start .tools/start-zul.sh)",
    captureUnsupported: "This desktop cannot hide windows from capture.",
    reopenHint: "Open it again from ZUL in the applications menu.",
    tokenFile: "secrets/local_api_token",
    addWorkspace: '.tools/zul.sh workspace add "Name" ~/path',
  },
};

export function platformTexts(platform: Platform = currentPlatform()): PlatformTexts {
  return PLATFORM_TEXTS[platform];
}
