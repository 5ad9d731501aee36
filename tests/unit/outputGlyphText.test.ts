import { describe, expect, it } from "vitest";
import { isWinAnsiText, subsetTag } from "../../page/src/core/fontEncoding";
import type { ShapedRun } from "../../page/src/core/fontHost";
import {
  glyphUnicodes,
  needsActualText,
  runClusters,
  toUnicodeCMap,
} from "../../page/src/output/model/glyphText";

/** A run over the whole line; glyphs as [gid, cluster] in visual order. */
function run(text: string, rtl: boolean, glyphs: [number, number][]): ShapedRun {
  return {
    face: "f1",
    rtl,
    start: 0,
    end: text.length,
    glyphs: glyphs.map(([gid, cluster]) => ({ gid, cluster, ax: 500, ay: 0, dx: 0, dy: 0 })),
  };
}

// script, text, rtl, glyphs (visual order), ToUnicode learnt from the run alone, ActualText
const scripts: [string, string, boolean, [number, number][], Record<number, string>, boolean][] = [
  [
    "Polish",
    "Łódź",
    false,
    [
      [10, 0],
      [11, 1],
      [12, 2],
      [13, 3],
    ],
    { 10: "Ł", 11: "ó", 12: "d", 13: "ź" },
    false,
  ],
  [
    "Greek",
    "Ωμέγα",
    false,
    [
      [1, 0],
      [2, 1],
      [3, 2],
      [4, 3],
      [5, 4],
    ],
    { 1: "Ω", 2: "μ", 3: "έ", 4: "γ", 5: "α" },
    false,
  ],
  [
    "Cyrillic",
    "Жук",
    false,
    [
      [7, 0],
      [8, 1],
      [9, 2],
    ],
    { 7: "Ж", 8: "у", 9: "к" },
    false,
  ],
  ["decomposed é drawn precomposed", "e\u0301", false, [[20, 0]], { 20: "e\u0301" }, true],
  [
    "decomposed é as base and mark",
    "e\u0301",
    false,
    [
      [21, 0],
      [22, 0],
    ],
    { 21: "e", 22: "\u0301" },
    true,
  ],
  [
    "Vietnamese stacked marks",
    "e\u0323\u0302",
    false,
    [
      [21, 0],
      [23, 0],
      [24, 0],
    ],
    { 21: "e", 23: "\u0323", 24: "\u0302" },
    true,
  ],
  [
    "Arabic joined letters",
    "سلام",
    true,
    [
      [33, 3],
      [32, 2],
      [31, 1],
      [30, 0],
    ],
    { 30: "س", 31: "ل", 32: "ا", 33: "م" },
    false,
  ],
  ["Arabic lam-alef ligature", "لا", true, [[50, 0]], { 50: "لا" }, true],
  [
    "Hebrew",
    "שלום",
    true,
    [
      [43, 3],
      [42, 2],
      [41, 1],
      [40, 0],
    ],
    { 40: "ש", 41: "ל", 42: "ו", 43: "ם" },
    false,
  ],
  // the vowel sign is drawn before the consonant it follows
  [
    "Devanagari reordered matra",
    "कि",
    false,
    [
      [607, 0],
      [25, 0],
    ],
    { 607: "क", 25: "ि" },
    true,
  ],
  ["Latin ligature", "ffi", false, [[60, 0]], { 60: "ffi" }, true],
  [
    "Thai sara am (one character, two glyphs)",
    "ำ",
    false,
    [
      [70, 0],
      [71, 0],
    ],
    { 70: "ำ" },
    true,
  ],
  [
    "CJK beyond the BMP",
    "𠀀中",
    false,
    [
      [80, 0],
      [81, 2],
    ],
    { 80: "𠀀", 81: "中" },
    false,
  ],
  [
    "glyphs out of character order",
    "ab",
    false,
    [
      [1, 1],
      [2, 0],
    ],
    { 1: "b", 2: "a" },
    true,
  ],
  [
    "one glyph for space and no-break space",
    "a b\u00a0c",
    false,
    [
      [1, 0],
      [3, 1],
      [2, 2],
      [3, 3],
      [4, 4],
    ],
    { 1: "a", 3: " ", 2: "b", 4: "c" },
    true,
  ],
];

describe("what each glyph stands for", () => {
  it.each(scripts)("%s", (_name, text, rtl, glyphs, unicodes, actual) => {
    const r = run(text, rtl, glyphs);
    const map = glyphUnicodes(runClusters(r, text));
    expect(Object.fromEntries(map)).toEqual(
      Object.fromEntries(Object.entries(unicodes).map(([k, v]) => [Number(k), v])),
    );
    expect(needsActualText(r, text, (gid) => map.get(gid))).toBe(actual);
  });

  it("learns a consonant from where it stands alone before sharing out a cluster", () => {
    const text = "क कि";
    const r = run(text, false, [
      [25, 0],
      [3, 1],
      [607, 2],
      [25, 2],
    ]);
    expect(Object.fromEntries(glyphUnicodes(runClusters(r, text)))).toEqual({
      25: "क",
      3: " ",
      607: "ि",
    });
  });

  it("keeps the characters of a run that come before its first cluster", () => {
    const text = "xab";
    const r: ShapedRun = {
      ...run(text, false, [
        [1, 1],
        [2, 2],
      ]),
      start: 0,
    };
    expect(runClusters(r, text).map((c) => c.text)).toEqual(["xa", "b"]);
    expect(needsActualText(r, text, () => undefined)).toBe(true);
  });

  it("reads a run in the middle of a line by its own offsets", () => {
    const line = "Name: محمد 123";
    const r: ShapedRun = {
      face: "f2",
      rtl: true,
      start: 6,
      end: 10,
      glyphs: [9, 8, 7, 6].map((cluster, i) => ({
        gid: 90 + i,
        cluster,
        ax: 400,
        ay: 0,
        dx: 0,
        dy: 0,
      })),
    };
    const clusters = runClusters(r, line);
    expect(clusters.map((c) => c.text).join("")).toBe("محمد");
    expect(clusters.map((c) => c.gids[0])).toEqual([93, 92, 91, 90]);
  });
});

/** The bfchar entries of a CMap, read back as code → text. */
function readCMap(cmap: string): Map<number, string> {
  const out = new Map<number, string>();
  const blocks = [...cmap.matchAll(/beginbfchar\n([^]*?)endbfchar/g)].map((b) => b[1]).join("");
  for (const m of blocks.matchAll(/^<([0-9A-F]{4})> <([0-9A-F]*)>$/gm)) {
    const units = m[2]!.match(/.{4}/g)!.map((h) => parseInt(h, 16));
    out.set(parseInt(m[1]!, 16), String.fromCharCode(...units));
  }
  return out;
}

describe("toUnicodeCMap", () => {
  it("writes each code's text as UTF-16, surrogate pairs and several characters included", () => {
    const entries: [number, string][] = [
      [0x0102, "ffi"],
      [3, "Ł"],
      [0xfffe, "𠀀"],
      [7, "لا"],
    ];
    const cmap = toUnicodeCMap(entries);
    expect(readCMap(cmap)).toEqual(new Map(entries));
    expect(cmap).toContain("<0003> <0141>");
    expect(cmap).toContain("<FFFE> <D840DC00>");
    expect(cmap).toContain("<0000> <FFFF>\nendcodespacerange");
  });

  it("splits the entries into blocks of at most 100, in code order", () => {
    const entries = Array.from(
      { length: 250 },
      (_, i) => [249 - i, String.fromCharCode(0x4e00 + i)] as [number, string],
    );
    const cmap = toUnicodeCMap(entries);
    expect([...cmap.matchAll(/(\d+) beginbfchar/g)].map((m) => Number(m[1]))).toEqual([
      100, 100, 50,
    ]);
    expect(cmap.split("beginbfchar").length - 1).toBe((cmap.match(/endbfchar/g) ?? []).length);
    const codes = [...readCMap(cmap).keys()];
    expect(codes).toEqual([...codes].sort((a, b) => a - b));
    expect(readCMap(cmap)).toEqual(new Map(entries));
  });

  it("leaves out glyphs that stand for no text", () => {
    expect(
      readCMap(
        toUnicodeCMap([
          [1, ""],
          [2, "a"],
        ]),
      ),
    ).toEqual(new Map([[2, "a"]]));
  });
});

describe("isWinAnsiText", () => {
  it.each([
    ["plain ASCII with line breaks", "Name: Ana\nDate: 1.2.2024", true],
    ["Western European accents", "Café Zoë, Ångström, Straße", true],
    ["the 0x80–0x9F characters", "€ ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ", true],
    ["empty", "", true],
    ["Polish", "Łukasz Żółć", false],
    ["Hungarian double acute", "ő", false],
    ["Greek", "Ω", false],
    ["Cyrillic", "Ж", false],
    ["CJK", "中", false],
    ["Arabic", "ع", false],
    ["check mark", "✓", false],
    ["rupee sign", "₹", false],
    ["a tab", "a\tb", false],
    ["a combining accent", "e\u0301", false],
    ["DEL", "\u007f", false],
  ])("%s", (_name, text, expected) => {
    expect(isWinAnsiText(text)).toBe(expected);
  });
});

describe("subsetTag", () => {
  it("is six upper-case letters that depend on the face and the glyph set, not their order", () => {
    const tag = subsetTag("NotoSans-Regular", [5, 3, 9]);
    expect(tag).toMatch(/^[A-Z]{6}$/);
    expect(subsetTag("NotoSans-Regular", [9, 5, 3, 3])).toBe(tag);
    const others = [
      subsetTag("NotoSans-Regular", [5, 3]),
      subsetTag("NotoSans-Regular", [5, 3, 10]),
      subsetTag("NotoSans-Bold", [5, 3, 9]),
    ];
    for (const other of others) expect(other).not.toBe(tag);
  });

  it("spreads over many different tags", () => {
    const tags = new Set(Array.from({ length: 500 }, (_, i) => subsetTag("F", [0, i + 1])));
    expect(tags.size).toBeGreaterThan(495);
  });
});
