// Test pictures made on the spot, so no picture files need to be kept: PNGs
// written here, JPEGs encoded by the browser, and the picker's file entries.
import { randomBytes } from "node:crypto";
import { deflateSync } from "node:zlib";
import type { Page } from "playwright-core";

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

/** A JPEG encoded by the browser at full quality: its left half `left`, its
 * right half `right`. */
export async function makeJpeg(
  page: Page,
  width: number,
  height: number,
  left: readonly number[] = [34, 170, 102],
  right: readonly number[] = left,
): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ([w, h, l, r]) => {
      const canvas = new OffscreenCanvas(w as number, h as number);
      const ctx = canvas.getContext("2d")!;
      const [lc, rc] = [l as number[], r as number[]];
      ctx.fillStyle = `rgb(${lc.join(",")})`;
      ctx.fillRect(0, 0, (w as number) / 2, h as number);
      ctx.fillStyle = `rgb(${rc.join(",")})`;
      ctx.fillRect((w as number) / 2, 0, (w as number) / 2, h as number);
      const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 1 });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = "";
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    },
    [width, height, left, right] as const,
  );
  return Buffer.from(base64, "base64");
}

/** The JPEG with an APP1 Exif segment (big-endian) holding `orientation`,
 * inserted right after its start marker. */
export function withExifOrientation(jpeg: Buffer, orientation: number): Buffer {
  // prettier-ignore
  const tiff = Buffer.from([
    0x4d, 0x4d, 0, 42, 0, 0, 0, 8, // header, IFD0 at 8
    0, 1, // one entry
    0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, // Orientation, SHORT, 1
    0, 0, 0, 0, // no next IFD
  ]);
  const body = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), tiff]);
  const app1 = Buffer.concat([
    Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 255]),
    body,
  ]);
  return Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]);
}

/** The smallest GIF: one transparent pixel. */
export const GIF = Buffer.from(
  "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7",
  "base64",
);

/** Entries for the image picker. */
export const png = (name: string, buffer: Buffer) => ({ name, mimeType: "image/png", buffer });
export const jpeg = (name: string, buffer: Buffer) => ({ name, mimeType: "image/jpeg", buffer });
