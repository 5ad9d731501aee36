import { describe, expect, it } from "vitest";
import {
  gifFrameCount,
  pictureKindOf,
  pngIsComplete,
  reducedPixelSize,
  storedPixelSize,
} from "../../page/src/core/pictureKind";
import { makePng } from "../page/pictures";

const bytesOf = (...parts: (string | number[])[]) =>
  Uint8Array.from(
    parts.flatMap((part) =>
      typeof part === "string" ? Array.from(part, (ch) => ch.charCodeAt(0)) : part,
    ),
  );

/** A GIF of `frames` 1 × 1 frames, each behind a graphic control extension;
 * `globalTable` adds a two-colour table after the screen descriptor. */
function gif(frames: number, globalTable = true): Uint8Array {
  const screen = [1, 0, 1, 0, globalTable ? 0x80 : 0, 0, 0];
  const table = globalTable ? [0, 0, 0, 255, 255, 255] : [];
  const frame = [
    ...[0x21, 0xf9, 4, 0, 10, 0, 0, 0], // graphic control extension
    ...[0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0], // image descriptor, no local table
    ...[2, 2, 0x4c, 0x01, 0], // LZW size 2, one sub-block, end
  ];
  const comment = [0x21, 0xfe, 3, 0x61, 0x62, 0x63, 0];
  return bytesOf("GIF89a", screen, table, comment, ...Array(frames).fill(frame), [0x3b]);
}

describe("pictureKindOf reads the bytes, not the name", () => {
  it.each([
    ["PNG", bytesOf([0x89], "PNG\r\n\x1a\n", [0, 0, 0, 13]), "png"],
    ["JPEG", bytesOf([0xff, 0xd8, 0xff, 0xe0]), "jpeg"],
    ["GIF87a", bytesOf("GIF87a", [1, 0, 1, 0]), "gif"],
    ["GIF89a", gif(1), "gif"],
    ["WebP", bytesOf("RIFF", [36, 0, 0, 0], "WEBPVP8 "), "webp"],
    ["BMP", bytesOf("BM", Array(30).fill(0)), "bmp"],
    ["two bytes of BM", bytesOf("BM"), "other"],
    ["RIFF that is no WebP (WAVE)", bytesOf("RIFF", [36, 0, 0, 0], "WAVEfmt "), "other"],
    ["text", bytesOf("just some notes"), "other"],
    ["nothing", new Uint8Array(), "other"],
  ])("%s → %s", (_, bytes, kind) => {
    expect(pictureKindOf(bytes)).toBe(kind);
  });
});

describe("pngIsComplete", () => {
  const whole = new Uint8Array(makePng(8, 8));
  it.each([
    ["a whole PNG", whole, true],
    ["cut inside the image data", whole.subarray(0, whole.length - 20), false],
    ["cut before the end chunk", whole.subarray(0, whole.length - 12), false],
    ["the signature alone", whole.subarray(0, 8), false],
    ["a JPEG", bytesOf([0xff, 0xd8, 0xff, 0xe0]), false],
    // a header and an end chunk with no image data between them
    ["no image data", Uint8Array.from([...whole.subarray(0, 33), ...whole.subarray(-12)]), false],
  ])("%s → %s", (_, bytes, complete) => {
    expect(pngIsComplete(bytes)).toBe(complete);
  });
});

describe("gifFrameCount", () => {
  it.each([
    ["one frame", gif(1), 1],
    ["three frames", gif(3), 3],
    ["three frames without a global colour table", gif(3, false), 3],
    ["cut before its first frame", gif(2).subarray(0, 20), 0],
    ["not a GIF", bytesOf("GIF90a", Array(20).fill(0)), 0],
  ])("%s → %d", (_, bytes, frames) => {
    expect(gifFrameCount(bytes)).toBe(frames);
  });
});

describe("reducedPixelSize: at most 300 ppi once a picture carries over 1.5 × that", () => {
  // natural pixels, shown inches, expected pixels (null: embedded as it is)
  it.each([
    ["a phone photo shown 1.275 in wide", [4000, 3000], [1.275, 0.956], [383, 287]],
    ["a signature scan at its own size", [300, 100], [1, 1 / 3], null],
    ["just under 1.5 × the pixels", [367, 367], [1, 1], null],
    ["just over 1.5 × the pixels", [368, 368], [1, 1], [300, 300]],
    ["smaller than needed: never enlarged", [100, 50], [4, 2], null],
    ["shown in a box of another aspect: the aspect is kept", [4000, 1000], [1, 1], [1200, 300]],
    ["a tall picture", [1000, 4000], [0.5, 2], [150, 600]],
    ["no shown size", [4000, 3000], [0, 0], null],
  ])("%s", (_, [w, h], [wi, hi], expected) => {
    const reduced = reducedPixelSize({ width: w!, height: h! }, wi!, hi!);
    expect(reduced).toEqual(expected && { width: expected[0], height: expected[1] });
  });
});

describe("storedPixelSize reads a PNG's or JPEG's header", () => {
  const segment = (marker: number, body: number[]) => [
    0xff,
    marker,
    (body.length + 2) >> 8,
    (body.length + 2) & 255,
    ...body,
  ];
  /** A frame header of `width` x `height`, 3 components. */
  const frame = (marker: number, width: number, height: number) =>
    segment(marker, [
      8,
      height >> 8,
      height & 255,
      width >> 8,
      width & 255,
      3,
      1,
      0x22,
      0,
      2,
      0x11,
      1,
      3,
      0x11,
      1,
    ]);
  const jfif = segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0]);
  const exif = segment(0xe1, [
    ...Array.from("Exif\0\0", (c) => c.charCodeAt(0)),
    ...Array(40).fill(0),
  ]);
  const huffman = segment(0xc4, [0, ...Array(16).fill(0)]);
  const scan = segment(0xda, [1, 1, 0, 0, 63, 0]);
  const soi = [0xff, 0xd8];
  it.each([
    ["a PNG", Uint8Array.from(makePng(300, 120)), { width: 300, height: 120 }],
    [
      "a baseline JPEG",
      bytesOf(soi, jfif, frame(0xc0, 4000, 3000), scan),
      { width: 4000, height: 3000 },
    ],
    [
      "a progressive JPEG after Exif and a table",
      bytesOf(soi, exif, huffman, [0xff], frame(0xc2, 3024, 4032), scan),
      { width: 3024, height: 4032 },
    ],
    [
      "a JPEG whose data begins before any frame header",
      bytesOf(soi, jfif, scan, frame(0xc0, 10, 10)),
      null,
    ],
    [
      "a JPEG cut off in its frame header",
      bytesOf(soi, jfif, frame(0xc0, 4000, 3000).slice(0, 6)),
      null,
    ],
    ["a JPEG of no size", bytesOf(soi, frame(0xc0, 0, 3000)), null],
    ["a segment of no length", bytesOf(soi, [0xff, 0xe0, 0, 0], frame(0xc0, 40, 30)), null],
    ["a GIF", bytesOf("GIF89a", [1, 0, 1, 0, 0, 0, 0]), null],
  ])("%s", (_, bytes, expected) => {
    expect(storedPixelSize(bytes)).toEqual(expected);
  });
});
