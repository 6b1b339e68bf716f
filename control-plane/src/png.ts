import { deflateSync } from "node:zlib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = (CRC_TABLE[(c ^ byte) & 0xff] as number) ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/**
 * A believable stand-in for a screen capture: a desktop-coloured gradient with a window and a
 * task bar, tinted by `seed` so two captures differ.
 */
export function screenPng(width: number, height: number, seed: number): Buffer {
  const hue = (seed * 47) % 360;
  const rows: Buffer[] = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
      let [r, g, b] = desktop(x / width, y / height, hue);
      const inWindow = x > width * 0.12 && x < width * 0.78 && y > height * 0.1 && y < height * 0.8;
      if (inWindow) [r, g, b] = y < height * 0.15 ? [226, 232, 240] : [248, 250, 252];
      // Lines of "text" in the window, each of its own length.
      const line = Math.floor((y - height * 0.2) / 10);
      const lineEnd = width * (0.3 + (((line + seed) * 37) % 40) / 100);
      if (
        inWindow &&
        y > height * 0.2 &&
        y < height * 0.75 &&
        (y - height * 0.2) % 10 < 4 &&
        x > width * 0.16 &&
        x < lineEnd
      )
        [r, g, b] = [148, 163, 184];
      if (y > height * 0.93) [r, g, b] = [30, 41, 59];
      row[1 + x * 3] = r;
      row[2 + x * 3] = g;
      row[3 + x * 3] = b;
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function desktop(fx: number, fy: number, hue: number): [number, number, number] {
  const shade = 0.35 + 0.4 * (1 - fy) * (0.5 + fx / 2);
  const angle = (hue * Math.PI) / 180;
  return [
    Math.round(255 * shade * (0.5 + 0.3 * Math.cos(angle))),
    Math.round(255 * shade * (0.5 + 0.3 * Math.cos(angle + 2.1))),
    Math.round(255 * shade * (0.6 + 0.3 * Math.cos(angle + 4.2))),
  ];
}
