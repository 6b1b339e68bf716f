import { MISFIT, type Schema } from "../client/schema";

/**
 * A record for a test, built the way the page would receive it: `value` checked against the
 * record's schema, so members left out get their defaults. Throws when it does not fit at all.
 */
export function checked<T>(schema: Schema<T>, value: unknown): T {
  const record = schema(value, { dropped: 0 });
  if (record === MISFIT) throw new Error(`the test record does not fit: ${JSON.stringify(value)}`);
  return record;
}
