import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, fetchFile, request } from "../../client/api";
import { timeAgo } from "../../client/time";
import { Icon } from "../../frame/icons";
import type { DrivesAnswer, FileEntry, Listing } from "../answers";
import { formatSize } from "./format-size";
import { saveCopy } from "./save-copy";

/** The PC's drives and folders through the control plane, with a copy of any file saved on request. */
export function FilesBrowser({ onBack }: { onBack: () => void }) {
  const [roots, setRoots] = useState<DrivesAnswer | null>(null);
  const [path, setPath] = useState<string | null>(null);
  const [listing, setListing] = useState<Listing | null>(null);
  const [error, setError] = useState("");
  const [showHidden, setShowHidden] = useState(false);
  const asked = useRef(0);

  useEffect(() => {
    request<DrivesAnswer>("GET", "/api/files/drives").then(setRoots, (failure: unknown) =>
      setError(errorText(failure)),
    );
  }, []);

  useEffect(() => {
    const ticket = ++asked.current;
    if (path === null) {
      setListing(null);
      return;
    }
    setError("");
    const query = new URLSearchParams({ path, show_hidden: String(showHidden) });
    request<Listing>("GET", `/api/files/list?${query}`).then(
      (answer) => ticket === asked.current && setListing(answer),
      (failure: unknown) => {
        if (ticket !== asked.current) return;
        setError(errorText(failure));
        setListing(null);
      },
    );
  }, [path, showHidden]);

  const back = (): void => {
    if (path === null) onBack();
    else setPath(listing?.parent ?? null);
  };

  const download = (entry: FileEntry): void => {
    setError("");
    fetchFile(`/api/files/download?${new URLSearchParams({ path: entry.path })}`).then(
      (bytes) => saveCopy(bytes, entry.name),
      (failure: unknown) => setError(errorText(failure)),
    );
  };

  return (
    <>
      <div class="row filesbar">
        <button type="button" class="btn small" onClick={back}>
          ‹ Back
        </button>
        <span class="grow mono ellipsis filepath" title={path ?? undefined}>
          {path ?? "This PC"}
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
      {path === null && roots && (
        <>
          <div class="row wrap drives">
            {roots.drives.map((drive) => (
              <button key={drive.path} type="button" class="btn small" onClick={() => setPath(drive.path)}>
                {drive.name}
                {drive.free != null && ` · ${formatSize(drive.free)} free`}
              </button>
            ))}
          </div>
          <div class="rowlist">
            {roots.places.map((place) => (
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
