import { describe, expect, it } from "vitest";
import {
  lineSegments,
  type LineGlyph,
  type TextSegment,
} from "../../page/src/output/model/glyphPositions";

/** Where a viewer draws each glyph from the segments: x in 1/1000 em (TJ
 * numbers move back, glyphs forward by their width) and the rise in em. */
function replay(segments: TextSegment[], widthOf: (font: number, code: number) => number) {
  const drawn: { font: number; code: number; x: number; rise: number }[] = [];
  let x = 0;
  for (const seg of segments) {
    expect(seg.operand).toMatch(
      /^\[(<([0-9A-F]{4})+>|-?\d+(\.\d{1,3})?)( (<([0-9A-F]{4})+>|-?\d+(\.\d{1,3})?))*\]$/,
    );
    for (const part of seg.operand.slice(1, -1).split(" ")) {
      if (part.startsWith("<")) {
        for (const hex of part.slice(1, -1).match(/.{4}/g)!) {
          const code = parseInt(hex, 16);
          drawn.push({ font: seg.font, code, x, rise: seg.rise });
          x += widthOf(seg.font, code);
        }
      } else {
        x -= Number(part);
      }
    }
  }
  return drawn;
}

type G = Omit<LineGlyph, "run"> & { run?: number };

/** Where the shaper put each glyph, in 1/1000 em. */
function expected(glyphs: G[]) {
  let pen = 0;
  let penY = 0;
  return glyphs.map((g) => {
    const k = 1000 / g.unitsPerEm;
    const at = { x: pen + g.dx * k, rise: (penY + g.dy * k) / 1000 };
    pen += g.ax * k;
    penY += g.ay * k;
    return at;
  });
}

const g = (code: number, width: number, ax: number, more: Partial<G> = {}): G => ({
  font: 0,
  code,
  width,
  unitsPerEm: 1000,
  ax,
  ay: 0,
  dx: 0,
  dy: 0,
  ...more,
});

// name, glyphs left to right
const lines: [string, G[]][] = [
  ["Latin, widths as the shaper's advances", [g(1, 556, 556), g(2, 500, 500), g(3, 278, 278)]],
  ["Latin with kerning", [g(1, 667, 611), g(2, 556, 556), g(3, 500, 520)]],
  [
    "TrueType face with 2048 units per em",
    [1229, 1100, 1024, 555].map((ax, i) =>
      g(i + 1, Math.round(((ax * 1000) / 2048) * 1000) / 1000, ax, { unitsPerEm: 2048 }),
    ),
  ],
  [
    "Vietnamese base with two stacked marks (zero advance, raised)",
    [
      g(1, 556, 556),
      g(2, 0, 0, { dx: -278, dy: 120 }),
      g(3, 0, 0, { dx: -260, dy: 260 }),
      g(4, 500, 500),
    ],
  ],
  [
    "mark the font gives a width the shaper zeroes",
    [g(1, 600, 600), g(2, 320, 0, { dx: -450, dy: -90 }), g(3, 600, 600)],
  ],
  [
    "Arabic in visual order with a mark above",
    [g(9, 430, 430), g(8, 0, 0, { dx: 120, dy: 310 }), g(7, 610, 610), g(6, 250, 250)],
  ],
  ["first glyph offset from the pen", [g(1, 500, 500, { dx: 37 }), g(2, 500, 500)]],
  [
    "two faces with different units per em on one line",
    [
      g(1, 500, 500),
      g(2, 1000, 1000, { font: 1, run: 1, unitsPerEm: 1000 }),
      g(3, 537.109, 1100, { font: 2, run: 2, unitsPerEm: 2048 }),
      g(4, 500, 500),
    ],
  ],
  ["vertical advances (raised baseline carried on)", [g(1, 500, 500, { ay: 50 }), g(2, 500, 500)]],
  [
    "a long line of thirds, rounding carried",
    Array.from({ length: 300 }, (_, i) => g(i % 5, 333.333, 1, { unitsPerEm: 3 })),
  ],
];

describe("lineSegments", () => {
  it.each(lines)("puts every glyph where the shaper did: %s", (_name, glyphs) => {
    const full = glyphs.map((x) => ({ run: 0, ...x }));
    const widths = new Map(full.map((x) => [`${x.font}:${x.code}`, x.width]));
    const segments = lineSegments(full);
    const drawn = replay(segments, (font, code) => widths.get(`${font}:${code}`)!);
    const want = expected(full);
    expect(drawn.map((d) => [d.font, d.code])).toEqual(full.map((x) => [x.font, x.code]));
    drawn.forEach((d, i) => {
      expect(Math.abs(d.x - want[i]!.x)).toBeLessThan(0.002);
      expect(Math.abs(d.rise - want[i]!.rise)).toBeLessThan(1e-5);
    });
  });

  it("writes no adjustment where widths and advances agree", () => {
    expect(lineSegments([g(1, 556, 556), g(2, 500, 500)].map((x) => ({ run: 0, ...x })))).toEqual([
      { font: 0, run: 0, rise: 0, operand: "[<00010002>]" },
    ]);
  });

  it("starts a segment where the font, the run or the rise changes, and only there", () => {
    const segs = lineSegments(
      [
        g(1, 500, 500),
        g(2, 500, 500),
        g(3, 0, 0, { dy: 200, dx: -250 }),
        g(4, 500, 500, { run: 1 }),
        g(5, 500, 500, { font: 1, run: 1 }),
        g(6, 500, 500, { font: 1, run: 1 }),
      ].map((x) => ({ run: 0, ...x })),
    );
    expect(segs.map((s) => [s.font, s.run, s.rise])).toEqual([
      [0, 0, 0],
      [0, 0, 0.2],
      [0, 1, 0],
      [1, 1, 0],
    ]);
  });

  it("gives nothing for an empty line", () => {
    expect(lineSegments([])).toEqual([]);
  });
});
