import { randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import { fromBase64, toBase64, toHex, utf8Decode } from "../../page/src/core/encoding";

describe("base64 and hex as other tools write them", () => {
  const samples = [...Array.from({ length: 8 }, (_, n) => randomBytes(n)), randomBytes(1000)];
  it.each(samples.map((b) => [b.length, b] as const))("%i bytes", (_n, bytes) => {
    const view = new Uint8Array(bytes);
    expect(toBase64(view)).toBe(bytes.toString("base64"));
    expect(toHex(view)).toBe(bytes.toString("hex"));
    expect(Buffer.from(fromBase64(bytes.toString("base64"))!).equals(bytes)).toBe(true);
  });

  it.each(["A", "AB=", "A===", "AB=C", "AB C", "AB-_"])("%j is not base64", (text) => {
    expect(fromBase64(text)).toBeNull();
  });
});

describe("UTF-8", () => {
  it.each<[number[], string | null]>([
    [[0x41, 0xc3, 0xad], "Aí"],
    [[0xc3], null],
    [[0xff, 0xfe], null],
  ])("%j → %j", (bytes, text) => {
    expect(utf8Decode(new Uint8Array(bytes))).toBe(text);
  });
});
