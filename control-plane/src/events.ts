/** One record of the event stream. */
export interface EventRecord {
  seq: number;
  type: string;
  ts: number;
  payload: Record<string, unknown>;
}

/** How many records the log keeps at most. */
export const LOG_RECORDS = 5000;
/**
 * How many bytes of JSON the log keeps at most: thousands of ordinary records fit, a few huge ones
 * do not pin hundreds of megabytes. The newest record is always kept, whatever its size.
 */
export const LOG_BYTES = 8 * 1024 * 1024;

/** Keeps the newest records for replay and fans new ones out to the stream's clients. */
export class EventLog {
  private readonly records: EventRecord[] = [];
  /** The JSON size of each record in `records`, in the same order, and their sum. */
  private readonly sizes: number[] = [];
  private storedBytes = 0;
  private readonly listeners = new Set<(record: EventRecord) => void>();
  /** The newest record's JSON, made once and shared by every client it goes out to. */
  private newest: { record: EventRecord; bytes: Buffer } | null = null;
  private seq = 0;

  constructor(
    private readonly capacity = LOG_RECORDS,
    private readonly byteCapacity = LOG_BYTES,
  ) {}

  emit(type: string, payload: Record<string, unknown> = {}, ts = Date.now() / 1000): EventRecord {
    const record: EventRecord = { seq: ++this.seq, type, ts, payload };
    const bytes = Buffer.from(JSON.stringify(record));
    this.newest = { record, bytes };
    this.records.push(record);
    this.sizes.push(bytes.length);
    this.storedBytes += bytes.length;
    this.dropOldest();
    for (const listener of this.listeners) listener(record);
    return record;
  }

  /** Lets go of the oldest records until both bounds hold, keeping the newest. */
  private dropOldest(): void {
    let drop = Math.max(0, this.records.length - this.capacity);
    let bytes = this.storedBytes;
    for (let i = 0; i < drop; i++) bytes -= this.sizes[i] as number;
    while (bytes > this.byteCapacity && drop < this.records.length - 1) bytes -= this.sizes[drop++] as number;
    if (drop === 0) return;
    this.records.splice(0, drop);
    this.sizes.splice(0, drop);
    this.storedBytes = bytes;
  }

  /**
   * Stored records with `seq` above `since`, oldest first. A client that asks from a record the
   * log has let go of gets every record still stored.
   */
  after(since: number): EventRecord[] {
    return this.records.filter((record) => record.seq > since);
  }

  /** The newest `limit` records above `since`, oldest first. */
  latest(since: number, limit: number): EventRecord[] {
    const after = this.after(since);
    return limit > 0 ? after.slice(-limit) : [];
  }

  /** The record as the stream sends it (JSON text, as bytes). */
  bytesOf(record: EventRecord): Buffer {
    if (this.newest?.record === record) return this.newest.bytes;
    return Buffer.from(JSON.stringify(record));
  }

  /** How many records, and how many bytes of their JSON, the log holds now. */
  get stored(): { records: number; bytes: number } {
    return { records: this.records.length, bytes: this.storedBytes };
  }

  /** How many stream clients follow the records now. */
  get followers(): number {
    return this.listeners.size;
  }

  subscribe(listener: (record: EventRecord) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
