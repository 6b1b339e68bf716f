import { render } from "preact";
import "@fontsource/geist/latin-400.css";
import "@fontsource/geist/latin-500.css";
import "@fontsource/geist/latin-600.css";
import "@fontsource/geist/latin-700.css";
import "@fontsource/jetbrains-mono/latin-400.css";
import "@fontsource/jetbrains-mono/latin-500.css";
import "virtual:panel-constants.css";
import "./styles.css";
import { startAccent } from "./client/accent";
import { startDrawPace } from "./client/draw-pace";
import { LiveStatus } from "./client/live-status";
import { PanelRoot } from "./frame/PanelFrame";

startDrawPace();

// Counts only, for the page's benchmark and for looking at a running panel from the outside.
Object.defineProperty(window, "__ZUL_STATUS__", {
  get: () => {
    const { tick, log, online, dropped } = LiveStatus.snapshot;
    return { tick, log: log.length, newest: log.at(-1)?.seq ?? 0, online, dropped };
  },
});

// The stored accent is shown before the first draw; the shell's saved one follows when it answers.
void startAccent();
const root = document.getElementById("root");
if (root) render(<PanelRoot />, root);
