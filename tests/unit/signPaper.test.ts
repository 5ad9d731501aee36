import { describe, expect, it } from "vitest";
import { CELL, paperCells, removePaper, type Rgba } from "../../page/src/sign/model/paper";

const PAPER = [0xed, 0xe8, 0xdc]; // grey-beige paper
const INK = [0x1a, 0x33, 0x99]; // ballpoint blue

/** A photo of a signature: paper with a shadow growing across it (down to
 * `shadow` of its brightness at the right), and ink strokes whose edges are
 * half ink, half paper. */
function photo(width: number, height: number, shadow: number, withInk: boolean): Rgba {
  const data = new Uint8ClampedArray(width * height * 4);
  const inkAt = (x: number, y: number): number => {
    if (!withInk) return 0;
    // Two horizontal strokes and a diagonal, 4 px thick with soft edges.
    const d = Math.min(
      Math.abs(y - 60),
      Math.abs(y - 100) + (x < 200 || x > 500 ? 1e9 : 0),
      Math.abs(y - x / 3) + (x > 300 ? 1e9 : 0),
    );
    if (x < 100 || x > 800) return 0;
    return d <= 2 ? 1 : d <= 3 ? 0.5 : 0;
  };
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const light = 1 - (1 - shadow) * (x / width);
      const a = inkAt(x, y);
      const i = (y * width + x) * 4;
      for (let c = 0; c < 3; c++) data[i + c] = (a * INK[c]! + (1 - a) * PAPER[c]!) * light;
      data[i + 3] = 255;
    }
  return { width, height, data };
}

/** The picture `n` times smaller, each pixel the mean of the n × n it covers
 * (as a canvas draws it smaller). */
function smaller(picture: Rgba, n: number): Rgba {
  const width = Math.ceil(picture.width / n);
  const height = Math.ceil(picture.height / n);
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++)
      for (let c = 0; c < 4; c++) {
        let sum = 0;
        let count = 0;
        for (let sy = y * n; sy < Math.min(picture.height, (y + 1) * n); sy++)
          for (let sx = x * n; sx < Math.min(picture.width, (x + 1) * n); sx++) {
            sum += picture.data[(sy * picture.width + sx) * 4 + c]!;
            count++;
          }
        data[(y * width + x) * 4 + c] = sum / count;
      }
  return { width, height, data };
}

/** The paper as found: on the picture itself, or on it drawn a third the
 * size with cells a third the size (as the worker finds it on a photo). */
const ESTIMATES = [
  ["found on the picture", (picture: Rgba) => paperCells(picture)],
  [
    "found on it a third the size",
    (picture: Rgba) => paperCells(smaller(picture, 3), Math.round(CELL / 3)),
  ],
] as const;

function hue(r: number, g: number, b: number): number {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  if (d === 0) return 0;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

describe("paper removed from a photographed signature", () => {
  it.each(
    ESTIMATES.flatMap(([found, estimate]) =>
      (
        [
          ["even light", 1],
          ["a shadow to 70 %", 0.7],
          ["a deep shadow to 45 %", 0.45],
        ] as const
      ).map(([light, shadow]) => [light, found, shadow, estimate] as const),
    ),
  )(
    "under %s, the paper %s: the paper goes, the ink keeps its colour and soft edges",
    (_, __, shadow, estimate) => {
      const source = photo(900, 300, shadow, true);
      const cleaned = removePaper(source, estimate(source))!;
      expect(cleaned).not.toBeNull();
      const { crop, picture } = cleaned;
      // Cropped to the ink (x 100..800, y 33..102) with a small margin.
      expect(crop.x).toBeGreaterThanOrEqual(80);
      expect(crop.x).toBeLessThanOrEqual(100);
      expect(crop.x + crop.width).toBeGreaterThanOrEqual(800);
      expect(crop.x + crop.width).toBeLessThanOrEqual(820);
      expect(crop.y).toBeLessThanOrEqual(33);
      expect(crop.y + crop.height).toBeGreaterThanOrEqual(102);
      expect(crop.height).toBeLessThan(110);

      let paper = 0;
      let clear = 0;
      let ink = 0;
      let blue = 0;
      let edges = 0;
      let softEdges = 0;
      for (let y = 0; y < picture.height; y++)
        for (let x = 0; x < picture.width; x++) {
          const sx = x + crop.x;
          const sy = y + crop.y;
          const i = (y * picture.width + x) * 4;
          const d = picture.data;
          const dist = Math.min(
            Math.abs(sy - 60),
            sx >= 200 && sx <= 500 ? Math.abs(sy - 100) : 1e9,
          );
          if (sx < 100 || sx > 800) continue;
          if (dist > 6 && Math.abs(sy - sx / 3) > 6) {
            paper++;
            if (d[i + 3]! === 0) clear++;
          } else if (dist <= 2 && Math.abs(sy - sx / 3) > 6) {
            ink++;
            if (
              d[i + 3]! > 200 &&
              Math.abs(hue(d[i]!, d[i + 1]!, d[i + 2]!) - hue(INK[0]!, INK[1]!, INK[2]!)) < 15
            )
              blue++;
          } else if (dist === 3 && Math.abs(sy - sx / 3) > 6) {
            edges++;
            if (d[i + 3]! > 60 && d[i + 3]! < 200) softEdges++;
          }
        }
      expect(clear / paper).toBeGreaterThanOrEqual(0.99);
      expect(blue / ink).toBeGreaterThanOrEqual(0.98);
      expect(softEdges / edges).toBeGreaterThanOrEqual(0.9);
    },
  );

  it.each(ESTIMATES)("laid back over its own paper %s, the ink looks as it did", (_, estimate) => {
    const source = photo(900, 300, 1, true);
    const { picture, crop } = removePaper(source, estimate(source))!;
    let worst = 0;
    for (let y = 0; y < picture.height; y++)
      for (let x = 0; x < picture.width; x++) {
        const i = (y * picture.width + x) * 4;
        const j = ((y + crop.y) * source.width + x + crop.x) * 4;
        const a = picture.data[i + 3]! / 255;
        if (a === 0) continue;
        for (let c = 0; c < 3; c++)
          worst = Math.max(
            worst,
            Math.abs(
              a * picture.data[i + c]! * (PAPER[c]! / 255) +
                (1 - a) * PAPER[c]! -
                source.data[j + c]!,
            ),
          );
      }
    // Soft edges near the grain floor lose a little; the ink itself is exact.
    expect(worst).toBeLessThanOrEqual(32);
  });

  it.each(
    ESTIMATES.flatMap(([found, estimate]) =>
      (
        [
          ["blank white paper", 1],
          ["blank paper in a shadow", 0.5],
        ] as const
      ).map(([paper, shadow]) => [paper, found, shadow, estimate] as const),
    ),
  )("%s, the paper %s, has no signature in it", (_, __, shadow, estimate) => {
    const blank = photo(400, 200, shadow, false);
    expect(removePaper(blank, estimate(blank))).toBeNull();
  });

  it("a speck of dust is no signature", () => {
    const page = photo(400, 200, 1, false);
    for (const [x, y] of [
      [50, 50],
      [51, 50],
      [50, 51],
    ])
      page.data.fill(0, (y! * 400 + x!) * 4, (y! * 400 + x!) * 4 + 3);
    expect(removePaper(page)).toBeNull();
  });

  it("a transparent picture keeps its transparency", () => {
    const source = photo(900, 300, 1, true);
    for (let i = 3; i < source.data.length; i += 4) source.data[i] = 0;
    expect(removePaper(source)).toBeNull();
  });
});
