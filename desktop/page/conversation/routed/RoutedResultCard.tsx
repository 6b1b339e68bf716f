import type { RoutedResult } from "../../client/records";
import { useScreenshot } from "../use-screenshot";

function ScreenBody({ result }: { result: RoutedResult }) {
  // Fetched again for every new result: a capture may be retaken under the same path.
  const picture = useScreenshot(result.path, result);
  return (
    <>
      {typeof picture === "object" && <img class="shot" src={picture.url} alt="Captured screen" />}
      <p>{result.description || "(no description)"}</p>
    </>
  );
}

function ResultBody({ result }: { result: RoutedResult }) {
  switch (result.routed) {
    case "report":
      return <pre class="out">{result.text}</pre>;
    case "screen":
      return <ScreenBody result={result} />;
    case "pc_context":
      return (
        <p>
          Active: <b>{result.active_window?.process}</b> — {result.active_window?.title}
          <br />
          Claude runs: {result.claude_running?.length ?? 0}
        </p>
      );
    case "open_workspace":
      return (
        <p>{result.status === "completed" ? `Opened ${result.workspace} in VS Code.` : "Waiting for approval."}</p>
      );
    case "open_app":
      return <p>{result.status === "completed" ? "Opened it." : "Waiting for approval."}</p>;
    case "claude":
      return (
        <p>
          {result.status === "pending_approval"
            ? "Claude needs your approval (see the banner)."
            : `Claude started on ${result.workspace}.`}
        </p>
      );
    case "fetch_chat":
      return <p>Imported {result.messages?.length ?? 0} visible messages as context.</p>;
    default:
      return null;
  }
}

/** What the router did with a command that was not plain chat; nothing for chat. */
export function RoutedResultCard({ result }: { result: RoutedResult }) {
  if (!result.routed || result.routed === "chat") return null;
  return (
    <div class="card col" data-routed={result.routed}>
      <div class="row">
        <span class="lbl grow">{result.routed.replace("_", " ")}</span>
        {result.freshness && <span class="chip s-green">{result.freshness}</span>}
      </div>
      <ResultBody result={result} />
    </div>
  );
}
