// The EXIF orientation of a JPEG: how its stored pixels must be turned or
// mirrored to be shown upright. The web view applies it when showing the
// picture; the document writer embeds the stored pixels, so the composer has to
// apply it itself.
import type { Matrix } from "./pageMapping";

export type Orientation = 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;

const ORIENTATION_TAG = 0x0112;
const EXIF_HEADER = [0x45, 0x78, 0x69, 0x66, 0, 0]; // "Exif\0\0"

/** The orientation (1–8) from the first APP1 Exif segment's IFD0; 1 when there
 * is none or anything on the way is malformed. Reads only within the bytes and
 * never throws. */
export function jpegOrientation(bytes: Uint8Array): Orientation {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return 1;
  let pos = 2;
  while (pos + 4 <= bytes.length) {
    if (bytes[pos] !== 0xff) return 1;
    const marker = bytes[pos + 1];
    if (marker === 0xff) {
      pos += 1; // fill byte
      continue;
    }
    // Markers without a length: TEM, RSTn; SOS and EOI end the header segments.
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      pos += 2;
      continue;
    }
    if (marker === 0xda || marker === 0xd9) return 1;
    const length = (bytes[pos + 2] << 8) | bytes[pos + 3];
    if (length < 2) return 1;
    const start = pos + 4;
    const end = Math.min(pos + 2 + length, bytes.length);
    if (marker === 0xe1 && isExif(bytes, start, end)) {
      return readTiffOrientation(bytes, start + EXIF_HEADER.length, end);
    }
    pos += 2 + length;
  }
  return 1;
}

function isExif(bytes: Uint8Array, start: number, end: number): boolean {
  if (end - start < EXIF_HEADER.length) return false;
  return EXIF_HEADER.every((b, i) => bytes[start + i] === b);
}

function readTiffOrientation(bytes: Uint8Array, tiff: number, end: number): Orientation {
  if (tiff + 8 > end) return 1;
  const order = (bytes[tiff] << 8) | bytes[tiff + 1];
  if (order !== 0x4949 && order !== 0x4d4d) return 1;
  const little = order === 0x4949;
  const u16 = (at: number): number =>
    little ? bytes[at] | (bytes[at + 1] << 8) : (bytes[at] << 8) | bytes[at + 1];
  const u32 = (at: number): number =>
    little
      ? (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0
      : ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
  if (u16(tiff + 2) !== 42) return 1;
  const ifd = tiff + u32(tiff + 4);
  if (ifd + 2 > end) return 1;
  const count = u16(ifd);
  for (let i = 0; i < count; i++) {
    const entry = ifd + 2 + i * 12;
    if (entry + 12 > end) return 1;
    if (u16(entry) !== ORIENTATION_TAG) continue;
    // SHORT (type 3), one value, held in the first two bytes of the value field.
    if (u16(entry + 2) !== 3 || u32(entry + 4) < 1) return 1;
    const value = u16(entry + 8);
    return value >= 1 && value <= 8 ? (value as Orientation) : 1;
  }
  return 1;
}

/** Maps the stored picture's unit square (x right, y up) onto the unit square
 * of the picture as shown, for each orientation. */
const ORIENTATION_MATRIX: Record<Orientation, Matrix> = {
  1: [1, 0, 0, 1, 0, 0],
  2: [-1, 0, 0, 1, 1, 0], // mirrored left to right
  3: [-1, 0, 0, -1, 1, 1], // turned 180°
  4: [1, 0, 0, -1, 0, 1], // mirrored top to bottom
  5: [0, -1, -1, 0, 1, 1], // mirrored across the top-left/bottom-right diagonal
  6: [0, -1, 1, 0, 0, 1], // turned 90° clockwise
  7: [0, 1, 1, 0, 0, 0], // mirrored across the other diagonal
  8: [0, 1, -1, 0, 1, 0], // turned 90° counter-clockwise
};

export function orientationMatrix(o: Orientation): Matrix {
  return ORIENTATION_MATRIX[o];
}
