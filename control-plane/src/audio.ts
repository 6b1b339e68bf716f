/**
 * Recognises an uploaded recording by its container's signature and works out how long it is,
 * the way a transcriber would before it listens: WAV, WebM (Matroska), Ogg and MP4.
 */

export type Container = "wav" | "webm" | "ogg" | "mp4";

export interface Recording {
  container: Container;
  /** Length in seconds, from the container's own timing; null where it does not say. */
  seconds: number | null;
}

export function recogniseAudio(bytes: Buffer): Recording | null {
  if (bytes.length >= 12 && ascii(bytes, 0, 4) === "RIFF" && ascii(bytes, 8, 4) === "WAVE") {
    return { container: "wav", seconds: wavSeconds(bytes) };
  }
  if (bytes.length >= 4 && bytes.readUInt32BE(0) === EBML_HEADER)
    return { container: "webm", seconds: webmSeconds(bytes) };
  if (bytes.length >= 4 && ascii(bytes, 0, 4) === "OggS") return { container: "ogg", seconds: oggSeconds(bytes) };
  if (bytes.length >= 8 && ascii(bytes, 4, 4) === "ftyp") return { container: "mp4", seconds: mp4Seconds(bytes) };
  return null;
}

function ascii(bytes: Buffer, at: number, length: number): string {
  return bytes.toString("latin1", at, at + length);
}

function wavSeconds(bytes: Buffer): number | null {
  let byteRate = 0;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = ascii(bytes, at, 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt " && at + 20 <= bytes.length) byteRate = bytes.readUInt32LE(at + 16);
    if (id === "data") {
      const held = Math.min(size, bytes.length - at - 8);
      return byteRate > 0 ? held / byteRate : null;
    }
    at += 8 + size + (size % 2);
  }
  return null;
}

const EBML_HEADER = 0x1a45dfa3;
const SEGMENT = 0x18538067;
const CLUSTER = 0x1f43b675;
const INFO = 0x1549a966;
const TIMECODE_SCALE = 0x2ad7b1;
const CLUSTER_TIMECODE = 0xe7;
const SIMPLE_BLOCK = 0xa3;
const BLOCK_GROUP = 0xa0;
const BLOCK = 0xa1;
/** Elements whose children are read; the recorders write live streams with sizes left unknown. */
const CONTAINERS = new Set([SEGMENT, CLUSTER, INFO, BLOCK_GROUP]);

/** A variable-length integer: its value (the length marker kept for ids) and its length. */
function vint(
  bytes: Buffer,
  at: number,
  keepMarker: boolean,
): { value: number; length: number; unknown: boolean } | null {
  const first = bytes[at];
  if (first === undefined || first === 0) return null;
  const length = Math.clz32(first) - 23;
  if (at + length > bytes.length) return null;
  let value = keepMarker ? first : first & (0xff >> length);
  let allOnes = value === 0xff >> length;
  for (let i = 1; i < length; i++) {
    const byte = bytes[at + i] ?? 0;
    value = value * 256 + byte;
    allOnes &&= byte === 0xff;
  }
  return { value, length, unknown: !keepMarker && allOnes };
}

function unsigned(bytes: Buffer, at: number, size: number): number {
  let value = 0;
  for (let i = 0; i < size; i++) value = value * 256 + (bytes[at + i] ?? 0);
  return value;
}

/** The time of the last block: cluster time plus the block's own offset, in the file's scale. */
function webmSeconds(bytes: Buffer): number | null {
  let scale = 1_000_000;
  let cluster = 0;
  let last: number | null = null;
  let at = 0;
  while (at < bytes.length) {
    const id = vint(bytes, at, true);
    if (!id) break;
    const size = vint(bytes, at + id.length, false);
    if (!size) break;
    const body = at + id.length + size.length;
    if (CONTAINERS.has(id.value)) {
      at = body;
      continue;
    }
    if (size.unknown) break;
    if (id.value === TIMECODE_SCALE) scale = unsigned(bytes, body, size.value);
    if (id.value === CLUSTER_TIMECODE) cluster = unsigned(bytes, body, size.value);
    if (id.value === SIMPLE_BLOCK || id.value === BLOCK) {
      const track = vint(bytes, body, false);
      if (track && body + track.length + 2 <= bytes.length) last = cluster + bytes.readInt16BE(body + track.length);
    }
    at = body + size.value;
  }
  // The last block's start; a block of Opus lasts 20 ms more.
  return last === null ? null : (last * scale) / 1e9 + 0.02;
}

/** The last page's granule position; Opus counts at 48 kHz after its pre-skip. */
function oggSeconds(bytes: Buffer): number | null {
  let granule: number | null = null;
  let preSkip = 0;
  let at = 0;
  while (at + 27 <= bytes.length && ascii(bytes, at, 4) === "OggS") {
    const segments = bytes[at + 26] ?? 0;
    let size = 0;
    for (let i = 0; i < segments; i++) size += bytes[at + 27 + i] ?? 0;
    const body = at + 27 + segments;
    if (ascii(bytes, body, 8) === "OpusHead" && body + 12 <= bytes.length) preSkip = bytes.readUInt16LE(body + 10);
    const position = Number(bytes.readBigInt64LE(at + 6));
    if (position >= 0) granule = position;
    at = body + size;
  }
  return granule === null ? null : Math.max(0, granule - preSkip) / 48_000;
}

/** The movie header's duration; a recorder that streams its file may leave it zero. */
function mp4Seconds(bytes: Buffer): number | null {
  for (let at = 0; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32BE(at);
    const type = ascii(bytes, at + 4, 4);
    if (type === "moov") {
      at += 8;
      continue;
    }
    if (type === "mvhd") {
      const version = bytes[at + 8];
      if (at + (version === 1 ? 40 : 28) > bytes.length) return null;
      const timescale = version === 1 ? bytes.readUInt32BE(at + 28) : bytes.readUInt32BE(at + 20);
      const duration = version === 1 ? Number(bytes.readBigUInt64BE(at + 32)) : bytes.readUInt32BE(at + 24);
      return timescale > 0 && duration > 0 ? duration / timescale : null;
    }
    if (size < 8) return null;
    at += size;
  }
  return null;
}
