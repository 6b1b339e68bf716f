import { ApiError, refusedFileError, requestTarget, unreachableText, type FileProgress } from "./api";
import { invoke, listen } from "./shell";
import { targetHeaderValue } from "./target-header";
import { isPlainObject } from "./schema";
import { ignore } from "./ignore";

/** The shell's event about its downloads; see `saveThroughShell`. */
export const DOWNLOAD_EVENT = "zul://download";

let lastId = 0;

const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/**
 * Has the shell fetch the control plane's `path` itself and write it, part by part, to a new file
 * in Downloads named after `name`, so a large file is never held whole in the page. `onProgress`
 * hears how far it is. Resolves with the saved file's path; rejects with the control plane's
 * refusal (an `ApiError`) or the shell's one text. Resolves null when the bridge does not fetch
 * files itself (a browser's stand-in): the page then fetches the bytes as before.
 */
export async function saveThroughShell(
  path: string,
  name: string,
  onProgress?: (progress: FileProgress) => void,
): Promise<string | null> {
  const id = `file-${++lastId}`;
  const sentFor = requestTarget();
  let settle: { resolve: (file: string) => void; reject: (error: unknown) => void } | undefined;
  const outcome = new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
  // Told before the call's answer came, a failure is still waited for below.
  outcome.catch(ignore);
  // Listening before asking: the first news may come before the answer to the call.
  const stop = listen(DOWNLOAD_EVENT, (told) => {
    if (!isPlainObject(told) || told["id"] !== id) return;
    if (told["done"] === true) settle?.resolve(typeof told["file"] === "string" ? told["file"] : "");
    else if (typeof told["status"] === "number")
      settle?.reject(refusedFileError(told["status"], typeof told["body"] === "string" ? told["body"] : "", sentFor));
    else if (told["unreachable"] === true) settle?.reject(new ApiError(0, unreachableText()));
    else if (told["error"] !== undefined) settle?.reject(String(told["error"]));
    else
      onProgress?.({ received: count(told["received"]), total: told["total"] == null ? null : count(told["total"]) });
  });
  try {
    const started = await invoke("download_file", {
      id,
      path,
      name,
      target: sentFor ? targetHeaderValue(sentFor) : null,
    });
    if (!isPlainObject(started) || typeof started["file"] !== "string") return null;
    return await outcome;
  } finally {
    stop();
  }
}
