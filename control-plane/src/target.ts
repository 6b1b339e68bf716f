import { HttpError } from "./http.js";

/**
 * The X-ZUL-Target header names the computer actions run on. A header value can only carry
 * plain ASCII safely, so the panel sends other names as this marker followed by the name's UTF-8
 * bytes percent-encoded (the form HTTP uses for such parameters): "Anna’s laptop" travels as
 * "UTF-8''Anna%E2%80%99s%20laptop". Names of printable ASCII travel as they are.
 */
export const ENCODED_TARGET_MARKER = "UTF-8''";

/** The device name a target header carries; null when there is none. A broken encoding answers 400. */
export function decodeTargetHeader(value: string | null): string | null {
  if (value === null || value === "") return null;
  if (!value.startsWith(ENCODED_TARGET_MARKER)) return value;
  let name: string;
  try {
    name = decodeURIComponent(value.slice(ENCODED_TARGET_MARKER.length));
  } catch {
    throw new HttpError(400, "X-ZUL-Target is not valid percent-encoded UTF-8");
  }
  return name === "" ? null : name;
}
