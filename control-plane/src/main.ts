import { parseOptions } from "./options.js";
import { startSimulator } from "./server.js";

try {
  const options = parseOptions(process.argv.slice(2));
  const simulator = await startSimulator(options);
  console.log(`ZUL control-plane simulator on ${simulator.url} (token in ${simulator.tokenFile})`);
  const stop = (): void => {
    void simulator.close().then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
  void simulator.quitRequested.then(stop);
} catch (error) {
  // A second start while a control plane already answers is not an error.
  if ((error as NodeJS.ErrnoException).code === "EADDRINUSE") {
    console.log("a control plane already listens on this port; nothing to do");
    process.exit(0);
  }
  console.error(`simulator failed to start: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}
