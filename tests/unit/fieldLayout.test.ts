// Where a field's text goes: single line by /Q and auto size, wrapped
// multi-line text, comb cells, list rows. Advances are made up per character
// (letters ½ em, spaces ¼ em, CJK 1 em, marks 0) and the face is 1 em tall
// (ascent ¾, descent −¼), so each expected number can be worked out by hand.
import { describe, expect, it } from "vitest";
import {
  faceMetrics,
  FALLBACK_METRICS,
  layoutField,
  listRows,
  measuredClusters,
  type FieldBox,
  type LayoutRequest,
  type MeasuredParagraph,
} from "../../page/src/core/fieldLayout";
import type { FaceInfo, ShapedLine } from "../../page/src/core/fontHost";

const metrics = { ascent: 0.75, descent: -0.25 };

function advance(ch: string): number {
  if (/\s/u.test(ch)) return 0.25;
  if (/\p{M}/u.test(ch)) return 0;
  if (/[\u3000-\u9fff]/u.test(ch)) return 1;
  return 0.5;
}

/** One cluster per grapheme, as a shaper gives for these scripts. */
function para(text: string): MeasuredParagraph {
  const seg = new Intl.Segmenter(undefined, { granularity: "grapheme" });
  return {
    text,
    clusters: [...seg.segment(text)].map((s) => ({
      start: s.index,
      end: s.index + s.segment.length,
      advance: [...s.segment].reduce((sum, ch) => sum + advance(ch), 0),
    })),
  };
}

function layout(text: string | string[], over: Partial<LayoutRequest> = {}) {
  const texts = Array.isArray(text) ? text : [text];
  return layoutField({
    box: { width: 200, height: 20, border: 1 },
    metrics,
    size: 10,
    align: 0,
    mode: "single",
    maxLen: 0,
    paragraphs: texts.map(para),
    ...over,
  });
}

const lineTexts = (texts: string[], l: ReturnType<typeof layout>) =>
  l.lines.map((line) => texts[line.paragraph]!.slice(line.start, line.end));

describe("a single line", () => {
  // Box 200 × 20, border 1, padding 2: the text starts at 3 and ends by 197.
  it.each([
    ["left", 0, "abcd", 3],
    ["centre", 1, "abcd", 90],
    ["right", 2, "abcd", 177],
    ["right, trailing spaces hang", 2, "abcd  ", 177],
  ] as const)("%s", (_, align, text, x) => {
    const l = layout(text, { align });
    expect(l.lines).toHaveLength(1);
    expect(l.lines[0]!.x).toBeCloseTo(x, 6);
    // Centred in the 18 units inside the border: 4 below, 4 above a 10-unit line.
    expect(l.lines[0]!.baseline).toBeCloseTo(1 + 4 + 2.5, 6);
    expect(l.clip).toEqual([1, 1, 198, 18]);
  });

  it.each([
    ["a short text fills the height", "abcd", 16],
    ["an empty field takes the height's size", "", 16],
    ["a long text fits the width", "x".repeat(40), 9.7],
    ["a very long text stops at the smallest size", "x".repeat(400), 4],
  ])("auto size: %s", (_, text, size) => {
    expect(layout(text, { size: 0 }).size).toBeCloseTo(size, 6);
  });
});

describe("multi-line text", () => {
  const box: FieldBox = { width: 100, height: 60, border: 0 };
  const wrap = (texts: string[], size = 10) =>
    layout(texts, { box, mode: "multiline", size, align: 0 });

  it.each([
    ["words that fit stay on one line", ["aaaa bbbb"], ["aaaa bbbb"]],
    [
      "breaks between words, the space left at the break",
      ["aaaaaaaa bbbbbbbb cccccccc"],
      ["aaaaaaaa bbbbbbbb", "cccccccc"],
    ],
    ["a word longer than the box breaks inside", ["x".repeat(25)], ["x".repeat(19), "x".repeat(6)]],
    ["keeps empty paragraphs as lines", ["a", "", "b"], ["a", "", "b"]],
    ["keeps a paragraph's leading spaces", ["  a"], ["  a"]],
  ])("%s", (_, texts, lines) => {
    expect(lineTexts(texts, wrap(texts))).toEqual(lines);
  });

  it("steps down one line height from the top", () => {
    const l = wrap(["a", "b", "c"]);
    // Top at 60 − 1 (half the padding), first baseline ¾ em below it.
    expect(l.lines.map((x) => x.baseline)).toEqual([51.5, 41.5, 31.5]);
  });

  it("wraps text without spaces (CJK) within the width", () => {
    const text = "東京都千代田区丸の内一丁目東京駅前広場";
    const l = wrap([text]);
    expect(lineTexts([text], l).join("")).toBe(text);
    expect(l.lines.length).toBeGreaterThan(1);
    for (const line of l.lines) expect(line.width).toBeLessThanOrEqual(96);
  });

  it("auto size: the largest size up to 12 at which all lines fit", () => {
    expect(layout(["short"], { box, mode: "multiline", size: 0 }).size).toBe(12);
    const long = ["word ".repeat(60)];
    const l = layout(long, { box, mode: "multiline", size: 0 });
    expect(l.size).toBeLessThan(12);
    expect(l.size).toBeGreaterThanOrEqual(4);
    const last = l.lines[l.lines.length - 1]!;
    expect(last.baseline + metrics.descent * l.size).toBeGreaterThanOrEqual(0);
    // A quarter point larger would not fit.
    const bigger = layout(long, { box, mode: "multiline", size: l.size + 0.25 });
    const end = bigger.lines[bigger.lines.length - 1]!;
    expect(end.baseline + metrics.descent * (l.size + 0.25)).toBeLessThan(0);
  });
});

describe("comb cells", () => {
  // 120 wide, MaxLen 6: 20-unit cells; a letter at size 10 is 5 wide.
  const comb = (text: string, align: 0 | 1 | 2 = 0, rtl = false) =>
    layout(text, {
      box: { width: 120, height: 20, border: 0 },
      mode: "comb",
      maxLen: 6,
      align,
      rtl,
    });
  const centres = (l: ReturnType<typeof comb>) => l.lines.map((x) => x.x + x.width / 2);

  it.each([
    ["fewer than MaxLen, left", "ab", 0, false, [10, 30]],
    ["centred: whole cells shifted", "ab", 1, false, [50, 70]],
    ["right", "ab", 2, false, [90, 110]],
    ["as many as MaxLen", "abcdef", 1, false, [10, 30, 50, 70, 90, 110]],
    ["more than MaxLen: cut", "abcdefgh", 0, false, [10, 30, 50, 70, 90, 110]],
    ["right-to-left text fills from the right", "ab", 2, true, [110, 90]],
  ] as const)("%s", (_, text, align, rtl, expected) => {
    expect(centres(comb(text, align, rtl))).toEqual(expected);
  });

  it.each([
    ["decomposed é", "e\u0301x", ["e\u0301", "x"]],
    ["an emoji ZWJ sequence", "👩‍👩‍👧1", ["👩‍👩‍👧", "1"]],
  ])("one grapheme per cell: %s", (_, text, cells) => {
    expect(comb(text).lines.map((l) => text.slice(l.start, l.end))).toEqual(cells);
  });

  it("auto size fits the widest character in its cell", () => {
    const l = layout("東a", {
      box: { width: 60, height: 40, border: 0 },
      mode: "comb",
      maxLen: 6,
      size: 0,
    });
    // Cells are 10 wide, less a unit of room: a 1 em character at 9.
    expect(l.size).toBe(9);
  });
});

describe("list rows", () => {
  const box = { width: 100, height: 50, border: 1 };
  it.each([
    ["from the first option", 10, 0, [0, 1, 2, 3, 4]],
    ["from /TI", 4, 2, [2, 3]],
    ["a top index past the end shows the last", 3, 9, [2]],
  ])("%s", (_, count, top, shown) => {
    const rows = listRows(box, metrics, 10, count, top);
    expect(rows.map((r) => r.option)).toEqual(shown);
    expect(rows[0]!.y).toBe(39);
    expect(rows[0]!.baseline).toBe(41.5);
  });
});

describe("measured clusters from a shaped line", () => {
  it("sums a cluster's glyphs and keeps logical order in a right-to-left run", () => {
    const line: ShapedLine = {
      direction: "rtl",
      missing: [],
      runs: [
        {
          face: "f",
          rtl: true,
          start: 0,
          end: 3,
          glyphs: [
            { gid: 3, cluster: 2, ax: 500, ay: 0, dx: 0, dy: 0 },
            { gid: 2, cluster: 0, ax: 300, ay: 0, dx: 0, dy: 0 },
            { gid: 1, cluster: 0, ax: 0, ay: 0, dx: 0, dy: 0 },
          ],
        },
      ],
    };
    expect(measuredClusters("abc", line, () => 1000)).toEqual([
      { start: 0, end: 2, advance: 0.3 },
      { start: 2, end: 3, advance: 0.5 },
    ]);
  });
});

describe("face metrics", () => {
  const face = (id: string, upem: number, m?: [number, number, number]): FaceInfo => ({
    id,
    family: id,
    style: "Regular",
    postscriptName: id,
    format: "truetype",
    unitsPerEm: upem,
    color: false,
    ...(m ? { ascent: m[0], descent: m[1], lineGap: m[2] } : {}),
  });
  it.each([
    ["Helvetica's without the host's", [face("a", 1000)], FALLBACK_METRICS],
    [
      "one face, in em",
      [face("a", 2048, [1900, -500, 67])],
      { ascent: 1900 / 2048, descent: -500 / 2048, lineGap: 67 / 2048 },
    ],
    [
      "what holds every face (a taller fallback)",
      [face("a", 1000, [718, -207, 0]), face("b", 1000, [880, -120, 0])],
      { ascent: 0.88, descent: -0.207, lineGap: 0 },
    ],
  ])("%s", (_, faces, expected) => {
    expect(faceMetrics(faces)).toEqual(expected);
  });
});
