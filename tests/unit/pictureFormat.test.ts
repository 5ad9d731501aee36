import { describe, expect, it } from "vitest";
import { pictureFormat } from "../../page/src/output/model/pictureFormat";

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13];
const JPEG = [0xff, 0xd8, 0xff, 0xe0, 0, 16];

describe("pictureFormat", () => {
  it.each([
    { name: "PNG bytes typed as PNG", bytes: PNG, declaredPng: true, format: "png" },
    { name: "JPEG bytes typed as JPEG", bytes: JPEG, declaredPng: false, format: "jpeg" },
    { name: "JPEG bytes typed as PNG", bytes: JPEG, declaredPng: true, format: "jpeg" },
    { name: "PNG bytes typed as JPEG", bytes: PNG, declaredPng: false, format: "png" },
    // neither signature: the media type decides, and its reader reports the fault
    { name: "unknown bytes typed as PNG", bytes: [1, 2, 3, 4], declaredPng: true, format: "png" },
    { name: "unknown bytes typed as JPEG", bytes: [1, 2], declaredPng: false, format: "jpeg" },
    {
      name: "a truncated PNG signature",
      bytes: PNG.slice(0, 7),
      declaredPng: false,
      format: "jpeg",
    },
    { name: "a lone JPEG start marker", bytes: [0xff, 0xd8], declaredPng: true, format: "png" },
    { name: "no bytes", bytes: [], declaredPng: true, format: "png" },
  ])("$name → $format", ({ bytes, declaredPng, format }) => {
    expect(pictureFormat(Uint8Array.from(bytes), declaredPng)).toBe(format);
  });
});
