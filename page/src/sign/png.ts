// A picture as a PNG, written here rather than by the web view's canvas:
// WebKitGTK's canvas encoder takes seconds over a photo (it tries every row
// filter at a high compression level), while the stream compressor every
// web view has does the deflate natively in a fraction of that.
import type { Rgba } from "./model/paper";
import { concatBytes } from "../core/encoding";

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(parts: Uint8Array[]): number {
  let crc = 0xffffffff;
  for (const bytes of parts)
    for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]!) & 0xff]! ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

const u32 = (value: number) =>
  Uint8Array.of(value >>> 24, (value >>> 16) & 255, (value >>> 8) & 255, value & 255);

function chunk(type: string, body: Uint8Array): Uint8Array[] {
  const name = Uint8Array.from(type, (ch) => ch.charCodeAt(0));
  return [u32(body.length), name, body, u32(crc32([name, body]))];
}

/** The rows of `picture`, each behind its filter byte: Sub (each byte less
 * the one a pixel before it), which makes the flat paper and the
 * transparent runs of a signature mostly zeros. */
export function filteredRows(picture: Rgba): Uint8Array {
  const { width, height, data } = picture;
  const stride = width * 4;
  const rows = new Uint8Array((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    const out = y * (stride + 1) + 1;
    const from = y * stride;
    rows[out - 1] = 1;
    for (let i = 0; i < Math.min(4, stride); i++) rows[out + i] = data[from + i]!;
    // The difference wraps around 256, as the format wants.
    for (let i = 4; i < stride; i++) rows[out + i] = data[from + i]! - data[from + i - 4]!;
  }
  return rows;
}

/** `picture` (not premultiplied) as an 8-bit RGBA PNG. */
export async function encodePng(picture: Rgba): Promise<Uint8Array> {
  const rows = filteredRows(picture);
  const zlib = new Response(
    new Blob([rows as BlobPart]).stream().pipeThrough(new CompressionStream("deflate")),
  );
  const header = new Uint8Array(13);
  header.set(u32(picture.width), 0);
  header.set(u32(picture.height), 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, deflate, no filter set, no interlace
  const parts = [
    Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a),
    ...chunk("IHDR", header),
    ...chunk("IDAT", new Uint8Array(await zlib.arrayBuffer())),
    ...chunk("IEND", new Uint8Array(0)),
  ];
  return concatBytes(parts);
}
