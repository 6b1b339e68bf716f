/** One record of the event stream. */
export interface EventRecord {
  seq: number;
  type: string;
  ts: number;
  payload: Record<string, unknown>;
}

/** Keeps the newest records for replay and fans new ones out to the stream's clients. */
export class EventLog {
  private readonly records: EventRecord[] = [];
  private readonly listeners = new Set<(record: EventRecord) => void>();
  /** The newest record's JSON, made once and shared by every client it goes out to. */
  private newest: { record: EventRecord; bytes: Buffer } | null = null;
  private seq = 0;

  constructor(private readonly capacity = 5000) {}

  emit(type: string, payload: Record<string, unknown> = {}, ts = Date.now() / 1000): EventRecord {
    const record: EventRecord = { seq: ++this.seq, type, ts, payload };
    this.records.push(record);
    if (this.records.length > this.capacity) this.records.splice(0, this.records.length - this.capacity);
    for (const listener of this.listeners) listener(record);
    return record;
  }

  /** Stored records with `seq` above `since`, oldest first. */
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
    const bytes = Buffer.from(JSON.stringify(record));
    if (record.seq === this.seq) this.newest = { record, bytes };
    return bytes;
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
