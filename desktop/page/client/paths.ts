/**
 * Ids and names inside request paths. Anything the control plane or the user wrote goes into a path
 * as exactly one percent-encoded segment, so an id such as "../engine/pause?" names a record and
 * never another endpoint.
 *
 * How a view uses it: it does not; it names the endpoint in `client/contract.ts`, whose `endpoint`
 * puts every value into the path with `pathSegment`. Query values are encoded there as well.
 */

export const unusableSegmentText = (value: string): string =>
  value === "" ? "An empty name cannot be used in a request." : `“${value}” cannot be used as a name in a request.`;

/**
 * One path segment: the value percent-encoded. "." and ".." are refused (a browser resolves them
 * away, encoded or not, and reaches another resource), and so is an empty value (it would name the
 * list instead of one of its records).
 */
export function pathSegment(value: string | number): string {
  const piece = String(value);
  if (piece === "" || piece === "." || piece === "..") throw new Error(unusableSegmentText(piece));
  return encodeURIComponent(piece);
}
