// Small PNG writers for test pictures, so no picture files need to be kept.
import { randomBytes } from "node:crypto";
import { deflateSync } from "node:zlib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, crc]);
}

/** An 8-bit RGB PNG whose row y (filter byte included) comes from `rowAt`. */
function encodeRgbPng(
  width: number,
  height: number,
  rowAt: (y: number) => Buffer,
  level?: number,
): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  const rows = Array.from({ length: height }, (_, y) => rowAt(y));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(Buffer.concat(rows), level === undefined ? {} : { level })),
    chunk("IEND", new Uint8Array(0)),
  ]);
}

/** An RGB PNG whose top `split` rows are `top` and the rest `bottom`. */
export function makePng(
  width: number,
  height: number,
  top: readonly number[] = [200, 40, 40],
  bottom: readonly number[] = top,
  split = height,
): Buffer {
  const solid = (rgb: readonly number[]) => {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) row.set(rgb, 1 + x * 3);
    return row;
  };
  const upper = solid(top);
  const lower = solid(bottom);
  return encodeRgbPng(width, height, (y) => (y < split ? upper : lower));
}

/** A side × side RGB PNG of random pixels: slow for any reader to decode. */
export function makeNoisyPng(side: number): Buffer {
  return encodeRgbPng(side, side, () => Buffer.concat([Buffer.alloc(1), randomBytes(side * 3)]), 1);
}
