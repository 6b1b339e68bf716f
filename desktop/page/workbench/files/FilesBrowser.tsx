import { useState } from "preact/hooks";
import { ask, errorText, type FileProgress } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useRead } from "../../client/read";
import { type FileEntry } from "../../client/records";
import { timeAgo } from "../../client/time";
import { Icon } from "../../kit/icons";
import { formatSize } from "./format-size";
import { saveFile } from "./save-copy";
import "./files.css";

/** The PC's drives and folders through the control plane, with a copy of any file saved on request. */
export function FilesBrowser({ onBack }: { onBack: () => void }) {
  const [path, setPathState] = useState<string | null>(null);
  const [showHidden, setShowHidden] = useState(false);
  // Counts the returns to "This PC": a listing read before the last one is not shown again.
  const [visit, setVisit] = useState(0);
  const [copyError, setCopyError] = useState("");
  // Where the shell put the last copy it saved.
  const [savedTo, setSavedTo] = useState("");
  // The copies on their way, by path, with how much of each has come.
  const [copies, setCopies] = useState<Readonly<Record<string, FileProgress>>>({});
  const roots = useRead(() => ask(endpoint("drives")), []);
  const listingRead = useRead(
    path === null
      ? null
      : () =>
          ask(endpoint("folder", {}, new URLSearchParams({ path, show_hidden: String(showHidden) }))).then(
            (listing) => ({ visit, listing }),
          ),
    [path, showHidden, visit],
  );
  // Until a folder's answer arrives the previous listing stays; a failed folder shows none.
  const shown = listingRead.value;
  const listing = path !== null && !listingRead.failure && shown?.visit === visit ? shown.listing : null;
  const failure = path === null ? roots.failure : listingRead.failure;
  const error = copyError || (failure ? errorText(failure) : "");

  const setPath = (next: string | null): void => {
    setCopyError("");
    setSavedTo("");
    if (next === null) setVisit((n) => n + 1);
    setPathState(next);
  };
  const back = (): void => {
    if (path === null) onBack();
    else setPath(listing?.parent ?? null);
  };
  const download = (entry: FileEntry): void => {
    // A copy already on its way is not fetched a second time.
    if (copies[entry.path]) return;
    setCopyError("");
    setSavedTo("");
    const note = (progress: FileProgress): void => setCopies((old) => ({ ...old, [entry.path]: progress }));
    note({ received: 0, total: entry.size ?? null });
    saveFile(endpoint("fileDownload", {}, new URLSearchParams({ path: entry.path })).path, entry.name, note)
      .then(
        (saved) => setSavedTo(saved ?? ""),
        (failed: unknown) => setCopyError(errorText(failed)),
      )
      .finally(() =>
        setCopies((old) => Object.fromEntries(Object.entries(old).filter(([path]) => path !== entry.path))),
      );
  };
  const drives = path === null ? roots.value : undefined;

  return (
    <>
      <div class="row">
        <button type="button" class="btn small" onClick={back}>
          ‹ Back
        </button>
        <span class="grow mono ellipsis files-path" title={path ?? undefined}>
          {/* Laid out right to left so the cut falls at the start; the path itself reads left to right. */}
          <bdi dir="ltr">{path ?? "This PC"}</bdi>
        </span>
        <button
          type="button"
          class={showHidden ? "btn small btn-on" : "btn small"}
          aria-pressed={showHidden}
          onClick={() => setShowHidden(!showHidden)}
        >
          Hidden
        </button>
      </div>
      {error && <div class="err">{error}</div>}
      {drives && (
        <>
          <div class="row wrap" data-drives>
            {drives.drives.map((drive) => (
              <button key={drive.path} type="button" class="btn small" onClick={() => setPath(drive.path)}>
                {drive.name}
                {drive.free != null && ` · ${formatSize(drive.free)} free`}
              </button>
            ))}
          </div>
          <div class="rowlist">
            {drives.places.map((place) => (
              <button key={place.path} type="button" class="card row rowbtn" onClick={() => setPath(place.path)}>
                <span class="tile">
                  <Icon name="files" />
                </span>
                <b class="grow ellipsis">{place.name}</b>
                <Icon name="chev" />
              </button>
            ))}
          </div>
        </>
      )}
      {listing && (
        <div class="rowlist">
          {listing.entries.map((entry) => (
            <EntryRow
              key={entry.path}
              entry={entry}
              copying={copies[entry.path]}
              onOpen={setPath}
              onDownload={download}
            />
          ))}
          {listing.entries.length === 0 && <p class="muted">This folder is empty.</p>}
          {listing.truncated && (
            <p class="muted small">{`Showing the first ${listing.count ?? listing.entries.length} entries.`}</p>
          )}
        </div>
      )}
      {/* Below the listing, so the rows stay where they were. */}
      {savedTo && (
        <p class="muted small ellipsis" role="status" title={savedTo}>
          Saved to <bdi>{savedTo}</bdi>
        </p>
      )}
    </>
  );
}

function entryLine(entry: FileEntry): string {
  if (entry.unreadable) return entry.unreadable;
  if (entry.kind === "dir") return "Folder";
  const size = formatSize(entry.size);
  return entry.modified ? `${size} · ${timeAgo(entry.modified)}` : size;
}

/** How much of a copy has come: a share when the size is known, else the bytes so far. */
export function copyProgressText({ received, total }: FileProgress): string {
  if (total) return `${Math.min(100, Math.floor((received / total) * 100))}%`;
  return formatSize(received);
}

function EntryRow({
  entry,
  copying,
  onOpen,
  onDownload,
}: {
  entry: FileEntry;
  copying: FileProgress | undefined;
  onOpen: (path: string) => void;
  onDownload: (entry: FileEntry) => void;
}) {
  const folder = entry.kind === "dir";
  return (
    <div class="card row files-entry">
      <span class="tile">
        <Icon name={folder ? "files" : "clipboard"} />
      </span>
      <button type="button" class="files-row-main grow" disabled={!folder} onClick={() => onOpen(entry.path)}>
        <span class="ellipsis files-entry-name">{entry.name}</span>
        <span class="muted small ellipsis">{entryLine(entry)}</span>
      </button>
      {copying && (
        <span class="muted tiny mono" role="status" aria-label={`Saving ${entry.name}`}>
          {copyProgressText(copying)}
        </span>
      )}
      {entry.kind === "file" && (
        <button
          type="button"
          class="ibtn"
          aria-label={`Download ${entry.name}`}
          title={copying ? "Saving a copy…" : "Save a copy"}
          disabled={!!copying}
          onClick={() => onDownload(entry)}
        >
          <Icon name="download" size={17} />
        </button>
      )}
    </div>
  );
}
