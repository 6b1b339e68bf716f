import { ignore } from "../../client/ignore";

export interface Signal {
  readonly promise: Promise<void>;
  readonly fired: boolean;
  fire(): void;
}

/** A promise with its resolve action at hand, and whether it was fired. */
export function signal(): Signal {
  let resolve = ignore;
  const promise = new Promise<void>((done) => (resolve = done));
  const made = {
    promise,
    fired: false,
    fire() {
      made.fired = true;
      resolve();
    },
  };
  return made;
}
