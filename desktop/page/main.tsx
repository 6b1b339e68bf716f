import { render } from "preact";
import "@fontsource/geist/latin-400.css";
import "@fontsource/geist/latin-500.css";
import "@fontsource/geist/latin-600.css";
import "@fontsource/geist/latin-700.css";
import "@fontsource/jetbrains-mono/latin-400.css";
import "@fontsource/jetbrains-mono/latin-500.css";
import "./styles.css";
import { startAccent } from "./client/accent";
import { PanelFrame } from "./frame/PanelFrame";

// The stored accent is shown before the first draw; the shell's saved one follows when it answers.
void startAccent();
const root = document.getElementById("root");
if (root) render(<PanelFrame />, root);
