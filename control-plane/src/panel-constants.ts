import { readFileSync } from "node:fs";

/** What the simulator shares with the panel, read from the page's panel-constants.json as the shell's build reads it. */
interface PanelConstants {
  controlPlanePort: number;
  appOrigins: { linux: string; windows: string };
}

const panel = JSON.parse(
  readFileSync(new URL("../../desktop/page/panel-constants.json", import.meta.url), "utf8"),
) as PanelConstants;

/** Where the panel looks for the control plane on 127.0.0.1. */
export const PANEL_PORT = panel.controlPlanePort;
/** The panel's app origins on Linux and Windows; tests may add one more. */
export const APP_ORIGINS: readonly string[] = [panel.appOrigins.linux, panel.appOrigins.windows];
