/**
 * Runs on the audio thread: passes the microphone's samples to the page in batches. Messages
 * queue up, so a page that is busy drawing loses nothing (unlike a script processor, whose
 * blocks are dropped when the page is late).
 */

declare class AudioWorkletProcessor {
  readonly port: MessagePort;
}
declare function registerProcessor(name: string, processor: new () => AudioWorkletProcessor): void;

const BATCH = 2048;

class Tap extends AudioWorkletProcessor {
  #batch = new Float32Array(BATCH);
  #filled = 0;

  process(inputs: Float32Array[][]): boolean {
    const samples = inputs[0]?.[0];
    if (!samples) return true;
    let from = 0;
    while (from < samples.length) {
      const taken = Math.min(samples.length - from, BATCH - this.#filled);
      this.#batch.set(samples.subarray(from, from + taken), this.#filled);
      this.#filled += taken;
      from += taken;
      if (this.#filled === BATCH) {
        this.port.postMessage(this.#batch, [this.#batch.buffer]);
        this.#batch = new Float32Array(BATCH);
        this.#filled = 0;
      }
    }
    return true;
  }
}

registerProcessor("zul-tap", Tap);
