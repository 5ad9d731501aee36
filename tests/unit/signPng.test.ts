import { crc32, inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { encodePng } from "../../page/src/sign/png";

/** The chunks of a PNG, each with whether its CRC is right. */
function chunks(png: Uint8Array) {
  const view = Buffer.from(png);
  const found: { type: string; body: Buffer; crcOk: boolean }[] = [];
  for (let at = 8; at < view.length;) {
    const length = view.readUInt32BE(at);
    const type = view.toString("latin1", at + 4, at + 8);
    const body = view.subarray(at + 8, at + 8 + length);
    const crcOk =
      view.readUInt32BE(at + 8 + length) === crc32(view.subarray(at + 4, at + 8 + length));
    found.push({ type, body, crcOk });
    at += 12 + length;
  }
  return found;
}

/** The RGBA rows back from the Sub-filtered, deflated data. */
function unfiltered(data: Buffer, width: number, height: number): Uint8Array {
  const stride = width * 4;
  const out = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    expect(data[y * (stride + 1)]).toBe(1);
    for (let i = 0; i < stride; i++) {
      const left = i >= 4 ? out[y * stride + i - 4]! : 0;
      out[y * stride + i] = (data[y * (stride + 1) + 1 + i]! + left) & 255;
    }
  }
  return out;
}

describe("encodePng writes an RGBA PNG any reader takes", () => {
  it.each([
    [
      "a signature: ink over transparency",
      37,
      11,
      (i: number) => (i % 7 === 3 ? 255 : (i * 29) % 256),
    ],
    ["one pixel", 1, 1, (i: number) => [200, 10, 90, 128][i]!],
    ["a photo's grain", 64, 48, (i: number) => (i * 2654435761) >>> 24],
  ])("%s", async (_, width, height, value) => {
    const data = Uint8ClampedArray.from({ length: width * height * 4 }, (_, i) => value(i));
    const png = await encodePng({ width, height, data });
    expect(Array.from(png.subarray(0, 8))).toEqual([
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a,
    ]);
    const found = chunks(png);
    expect(found.map((c) => c.type)).toEqual(["IHDR", "IDAT", "IEND"]);
    expect(found.every((c) => c.crcOk)).toBe(true);
    const ihdr = found[0]!.body;
    expect([ihdr.readUInt32BE(0), ihdr.readUInt32BE(4), ...ihdr.subarray(8)]).toEqual([
      width,
      height,
      8,
      6,
      0,
      0,
      0,
    ]);
    expect(unfiltered(inflateSync(found[1]!.body), width, height)).toEqual(new Uint8Array(data));
  });
});
