/**
 * Which desktop the page runs on, told by the origin the shell serves it from: Windows serves
 * `https://zul.localhost`, Linux `zul://app` (and a test browser its own address, read as Linux).
 * Texts that name the system's own settings or files follow it.
 */
export function onWindows(): boolean {
  return typeof location !== "undefined" && location.hostname === "zul.localhost";
}
