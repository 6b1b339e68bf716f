import { fetchFile, type FileProgress } from "../../client/api";
import { saveThroughShell } from "../../client/shell-download";

/**
 * Saves a copy of the control plane's file at `path` as `name`. In the shell, the shell fetches it
 * and writes it to Downloads as it comes (resolves with where it was saved); elsewhere the page
 * fetches the bytes and hands them to the browser's own saving (resolves null).
 */
export async function saveFile(
  path: string,
  name: string,
  onProgress?: (progress: FileProgress) => void,
): Promise<string | null> {
  const saved = await saveThroughShell(path, name, onProgress);
  if (saved !== null) return saved;
  saveCopy(await fetchFile(path, onProgress), name);
  return null;
}

/**
 * Hands fetched bytes to the browser as a download under `name`. A plain link cannot carry the
 * bearer token, so the bytes are fetched first and offered from a page-local address; where the
 * file lands (the user's Downloads, never over another file) is the host's decision.
 */
export function saveCopy(bytes: Blob, name: string): void {
  const address = URL.createObjectURL(bytes);
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken its copy once the click is handled; the address can go after that.
  setTimeout(() => URL.revokeObjectURL(address), 60_000);
}
