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
