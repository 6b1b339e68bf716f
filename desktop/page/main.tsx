import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import "@fontsource/geist/400.css";
import "@fontsource/geist/600.css";
import "@fontsource/jetbrains-mono/400.css";
import "./styles.css";
import { request } from "./client/api";
import { invoke } from "./client/shell";

type Health = { state: "checking" } | { state: "ok"; version: string } | { state: "down"; text: string };

function useHealth(): Health {
  const [health, setHealth] = useState<Health>({ state: "checking" });
  useEffect(() => {
    request<{ version?: string }>("GET", "/api/system/health").then(
      (answer) => setHealth({ state: "ok", version: answer?.version ?? "" }),
      (error: unknown) => setHealth({ state: "down", text: error instanceof Error ? error.message : String(error) }),
    );
  }, []);
  return health;
}

function HealthLine({ health }: { health: Health }) {
  if (health.state === "checking") return <p class="health">Checking the control plane…</p>;
  if (health.state === "ok")
    return (
      <p class="health ok" data-health="ok">
        Control plane answered {health.version}
      </p>
    );
  return (
    <p class="health down" data-health="down">
      {health.text}
    </p>
  );
}

function App() {
  const [open, setOpen] = useState(false);
  const health = useHealth();
  useEffect(() => {
    void invoke("set_mode", { mode: "collapsed", keepSize: false }).catch(() => undefined);
  }, []);
  const toggle = (): void => {
    const next = !open;
    setOpen(next);
    void invoke("set_mode", { mode: next ? "expanded" : "collapsed", keepSize: false }).catch(() => undefined);
  };
  return (
    <div class={open ? "panel open" : "panel"} data-health-state={health.state}>
      <button class="handle" aria-label={open ? "Collapse ZUL" : "Open ZUL"} onClick={toggle} />
      {open && (
        <main class="content">
          <h1>ZUL</h1>
          <HealthLine health={health} />
        </main>
      )}
    </div>
  );
}

const root = document.getElementById("root");
if (root) render(<App />, root);
