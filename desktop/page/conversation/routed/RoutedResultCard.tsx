import { useEffect, useState } from "preact/hooks";
import { fetchScreenshot } from "../../client/api";
import type { RoutedResult } from "../../client/records";

/**
 * Fetches the capture of a result, again for every new result (a capture may be retaken under the
 * same path), and keeps the image address while the card shows it.
 */
function useCapture(result: RoutedResult): string | null {
  const path = result.path;
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    setUrl(null);
    if (!path) return undefined;
    let live = true;
    let made: string | null = null;
    fetchScreenshot(path).then(
      (address) => {
        made = address;
        if (live) setUrl(address);
        else URL.revokeObjectURL(address);
      },
      () => undefined,
    );
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [result]);
  return url;
}

function ScreenBody({ result }: { result: RoutedResult }) {
  const url = useCapture(result);
  return (
    <>
      {url && <img class="shot" src={url} alt="Captured screen" />}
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
