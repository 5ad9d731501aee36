import { describe, expect, it } from "vitest";
import {
  jpegOrientation,
  orientationMatrix,
  type Orientation,
} from "../../page/src/output/model/exif";

/** A JPEG header with an APP0 segment, then an APP1 Exif segment whose IFD0
 * holds `entries` (tag, type, count, value), then SOS. */
function jpegWithExif(
  order: "II" | "MM",
  entries: [number, number, number, number][],
  opts: { before?: number[]; ifdOffset?: number } = {},
): Uint8Array {
  const little = order === "II";
  const u16 = (v: number) => (little ? [v & 255, v >> 8] : [v >> 8, v & 255]);
  const u32 = (v: number) =>
    little
      ? [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24]
      : [v >>> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255];
  const ifdOffset = opts.ifdOffset ?? 8;
  const tiff = [...[...order].map((c) => c.charCodeAt(0)), ...u16(42), ...u32(ifdOffset)];
  while (tiff.length < ifdOffset) tiff.push(0);
  tiff.push(...u16(entries.length));
  for (const [tag, type, count, value] of entries) {
    // a SHORT value sits in the first two bytes of the four-byte value field
    tiff.push(...u16(tag), ...u16(type), ...u32(count), ...u16(value), 0, 0);
  }
  tiff.push(...u32(0));
  const exif = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const app1 = [0xff, 0xe1, (exif.length + 2) >> 8, (exif.length + 2) & 255, ...exif];
  const app0 = [0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0];
  const sos = [0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0x34, 0xff, 0xd9];
  return Uint8Array.from([0xff, 0xd8, ...(opts.before ?? []), ...app0, ...app1, ...sos]);
}

const SHORT = 3;
const ORIENTATION = 0x0112;

describe("jpegOrientation", () => {
  // description, bytes, expected
  it.each<[string, Uint8Array, Orientation]>([
    ["little-endian, orientation 6", jpegWithExif("II", [[ORIENTATION, SHORT, 1, 6]]), 6],
    ["big-endian, orientation 8", jpegWithExif("MM", [[ORIENTATION, SHORT, 1, 8]]), 8],
    [
      "orientation after other tags",
      jpegWithExif("MM", [
        [0x010f, 2, 4, 0],
        [0x0110, 2, 4, 0],
        [ORIENTATION, SHORT, 1, 3],
      ]),
      3,
    ],
    [
      "IFD0 not right after the header",
      jpegWithExif("II", [[ORIENTATION, SHORT, 1, 5]], { ifdOffset: 20 }),
      5,
    ],
    [
      "fill bytes before the first segment",
      jpegWithExif("II", [[ORIENTATION, SHORT, 1, 7]], { before: [0xff, 0xff] }),
      7,
    ],
    ["no orientation tag", jpegWithExif("II", [[0x010f, 2, 4, 0]]), 1],
    ["orientation 0 (out of range)", jpegWithExif("II", [[ORIENTATION, SHORT, 1, 0]]), 1],
    ["orientation 9 (out of range)", jpegWithExif("MM", [[ORIENTATION, SHORT, 1, 9]]), 1],
    ["orientation with the wrong type", jpegWithExif("MM", [[ORIENTATION, 4, 1, 6]]), 1],
    [
      "bad byte-order mark",
      (() => {
        const b = jpegWithExif("II", [[ORIENTATION, SHORT, 1, 6]]);
        b.set([0x49, 0x4d], 18 + 4 + 6 + 2);
        return b;
      })(),
      1,
    ],
    ["a PNG", Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]), 1],
    ["empty", new Uint8Array(0), 1],
    ["a bare SOI", Uint8Array.from([0xff, 0xd8]), 1],
    ["a zero segment length", Uint8Array.from([0xff, 0xd8, 0xff, 0xe1, 0, 0, 0, 0]), 1],
  ])("%s", (_name, bytes, expected) => {
    expect(jpegOrientation(bytes)).toBe(expected);
  });

  it("finds nothing in an Exif segment that comes after the scan starts", () => {
    const exif = jpegWithExif("II", [[ORIENTATION, SHORT, 1, 6]]);
    const sos = [0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0];
    const late = Uint8Array.from([0xff, 0xd8, ...sos, ...exif.slice(2)]);
    expect(jpegOrientation(late)).toBe(1);
  });

  it("never throws on any truncation, and reads nothing it does not have", () => {
    const full = jpegWithExif("MM", [[ORIENTATION, SHORT, 1, 6]]);
    const valueAt = full.indexOf(0x01, 30); // the orientation tag's first byte
    for (let n = 0; n <= full.length; n++) {
      const got = jpegOrientation(full.slice(0, n));
      expect([1, 6]).toContain(got);
      if (n < valueAt + 10) expect(got).toBe(1);
    }
  });

  it("never throws on garbage: random bytes, and a valid header with bytes flipped", () => {
    let state = 12345;
    const next = () => (state = (state * 1103515245 + 12345) >>> 0) >>> 24;
    const valid = jpegWithExif("II", [[ORIENTATION, SHORT, 1, 6]]);
    for (let round = 0; round < 2000; round++) {
      let bytes: Uint8Array;
      if (round % 2 === 0) {
        bytes = Uint8Array.from({ length: 4 + (round % 97) }, next);
        bytes.set([0xff, 0xd8]);
      } else {
        bytes = valid.slice();
        for (let k = 0; k < 1 + (round % 4); k++) bytes[next() % bytes.length] = next();
      }
      const got = jpegOrientation(bytes);
      expect(got >= 1 && got <= 8).toBe(true);
    }
  });
});

describe("orientationMatrix", () => {
  // Where the stored picture's top-left, top-right and bottom-left corners are
  // shown, by the EXIF meaning of each value (which side the stored first row
  // and first column are shown on).
  type Corner = "TL" | "TR" | "BL" | "BR";
  const UNIT: Record<Corner, [number, number]> = { TL: [0, 1], TR: [1, 1], BL: [0, 0], BR: [1, 0] };
  it.each<[Orientation, Corner, Corner, Corner]>([
    [1, "TL", "TR", "BL"],
    [2, "TR", "TL", "BR"],
    [3, "BR", "BL", "TR"],
    [4, "BL", "BR", "TL"],
    [5, "TL", "BL", "TR"],
    [6, "TR", "BR", "TL"],
    [7, "BR", "TR", "BL"],
    [8, "BL", "TL", "BR"],
  ])("orientation %i shows stored TL at %s, TR at %s, BL at %s", (o, tl, tr, bl) => {
    const [a, b, c, d, e, f] = orientationMatrix(o);
    const apply = ([x, y]: [number, number]) => [a * x + c * y + e, b * x + d * y + f];
    expect(apply(UNIT.TL)).toEqual(UNIT[tl]);
    expect(apply(UNIT.TR)).toEqual(UNIT[tr]);
    expect(apply(UNIT.BL)).toEqual(UNIT[bl]);
  });
});
