/**
 * The X-ZUL-Target header names the computer actions run on. A header value carries plain ASCII
 * dependably and nothing else (a browser refuses to send "Anna’s laptop" at all), so a name that
 * is not printable ASCII goes as the marker "UTF-8''" followed by its UTF-8 bytes percent-encoded,
 * the form HTTP uses for such values: "UTF-8''Anna%E2%80%99s%20laptop". The control plane decodes
 * it. Names of printable ASCII go as they are, unless they start with the marker themselves or
 * have spaces at their ends (which a header would lose).
 */
export const ENCODED_TARGET_MARKER = "UTF-8''";

const PLAIN = /^[\x21-\x7e](?:[\x20-\x7e]*[\x21-\x7e])?$/;
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The header value that carries `name`. */
export function targetHeaderValue(name: string): string {
  if (PLAIN.test(name) && !name.startsWith(ENCODED_TARGET_MARKER)) return name;
  // Half of a character pair has no UTF-8 form: it goes as the replacement character.
  return ENCODED_TARGET_MARKER + encodeURIComponent(name.replace(LONE_SURROGATE, "\uFFFD"));
}
