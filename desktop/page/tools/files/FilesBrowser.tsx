import { useState } from "preact/hooks";
import { errorText, fetchFile, requestAs } from "../../client/api";
import { useRead } from "../../client/read";
import { DrivesAnswer, Listing, type FileEntry } from "../../client/records";
import { timeAgo } from "../../client/time";
import { Icon } from "../../frame/icons";
import { formatSize } from "./format-size";
import { saveCopy } from "./save-copy";

/** The PC's drives and folders through the control plane, with a copy of any file saved on request. */
export function FilesBrowser({ onBack }: { onBack: () => void }) {
  const [path, setPathState] = useState<string | null>(null);
  const [showHidden, setShowHidden] = useState(false);
  // Counts the returns to "This PC": a listing read before the last one is not shown again.
  const [visit, setVisit] = useState(0);
  const [copyError, setCopyError] = useState("");
  const roots = useRead(() => requestAs(DrivesAnswer, "GET", "/api/files/drives"), []);
  const listingRead = useRead(
    path === null
      ? null
      : () =>
          requestAs(
            Listing,
            "GET",
            `/api/files/list?${new URLSearchParams({ path, show_hidden: String(showHidden) })}`,
          ).then((listing) => ({ visit, listing })),
    [path, showHidden, visit],
  );
  // Until a folder's answer arrives the previous listing stays; a failed folder shows none.
  const shown = listingRead.value;
  const listing = path !== null && !listingRead.failure && shown?.visit === visit ? shown.listing : null;
  const failure = path === null ? roots.failure : listingRead.failure;
  const error = copyError || (failure ? errorText(failure) : "");

  const setPath = (next: string | null): void => {
    setCopyError("");
    if (next === null) setVisit((n) => n + 1);
    setPathState(next);
  };
  const back = (): void => {
    if (path === null) onBack();
    else setPath(listing?.parent ?? null);
  };
  const download = (entry: FileEntry): void => {
    setCopyError("");
    fetchFile(`/api/files/download?${new URLSearchParams({ path: entry.path })}`).then(
      (bytes) => saveCopy(bytes, entry.name),
      (failed: unknown) => setCopyError(errorText(failed)),
    );
  };
  const drives = path === null ? roots.value : undefined;

  return (
    <>
      <div class="row filesbar">
        <button type="button" class="btn small" onClick={back}>
          ‹ Back
        </button>
        <span class="grow mono ellipsis filepath" title={path ?? undefined}>
          {/* Laid out right to left so the cut falls at the start; the path itself reads left to right. */}
          <bdi dir="ltr">{path ?? "This PC"}</bdi>
        </span>
        <button
          type="button"
          class={showHidden ? "btn small on" : "btn small"}
          aria-pressed={showHidden}
          onClick={() => setShowHidden(!showHidden)}
        >
          Hidden
        </button>
      </div>
      {error && <div class="err">{error}</div>}
      {drives && (
        <>
          <div class="row wrap drives">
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
        <div class="rowlist entries">
          {listing.entries.map((entry) => (
            <EntryRow key={entry.path} entry={entry} onOpen={setPath} onDownload={download} />
          ))}
          {listing.entries.length === 0 && <p class="muted">This folder is empty.</p>}
          {listing.truncated && (
            <p class="muted small">{`Showing the first ${listing.count ?? listing.entries.length} entries.`}</p>
          )}
        </div>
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

function EntryRow({
  entry,
  onOpen,
  onDownload,
}: {
  entry: FileEntry;
  onOpen: (path: string) => void;
  onDownload: (entry: FileEntry) => void;
}) {
  const folder = entry.kind === "dir";
  return (
    <div class="card row entry">
      <span class="tile">
        <Icon name={folder ? "files" : "clipboard"} />
      </span>
      <button type="button" class="rowmain grow" disabled={!folder} onClick={() => onOpen(entry.path)}>
        <span class="ellipsis entryname">{entry.name}</span>
        <span class="muted small ellipsis">{entryLine(entry)}</span>
      </button>
      {entry.kind === "file" && (
        <button
          type="button"
          class="ibtn"
          aria-label={`Download ${entry.name}`}
          title="Save a copy"
          onClick={() => onDownload(entry)}
        >
          <Icon name="download" size={17} />
        </button>
      )}
    </div>
  );
}
