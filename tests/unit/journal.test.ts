import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import type { ItemRecord } from "../../page/src/core/itemRecord";
import {
  buildJournal,
  journalBelongsTo,
  journalFileName,
  parseJournal,
  pictureFileName,
  recordFromJournal,
  serializeJournal,
} from "../../page/src/recovery/model/journal";
import { placeItem } from "../../page/src/output/model/pageMapping";

const KEY_A = "a".repeat(64);
const KEY_B = "0123456789abcdef".repeat(4);
const SOURCE = { path: "/home/ana/forms/claim.pdf", size: 48213, sha256: "c".repeat(64) };
/** The pages as shown, page units. */
const PAGES = [
  { width: 612, height: 792 },
  { width: 842, height: 595 },
];

const records: ItemRecord[] = [
  {
    id: 3,
    pageIndex: 1,
    box: { left: 120.5, top: 33.25, width: 88, height: 21 },
    type: "text",
    text: "Ana Marí\u0301a\nsecond line",
    fontPt: 12.5,
    color: "#1a2b3c",
  },
  {
    id: 1,
    pageIndex: 0,
    box: { left: 10, top: 20, width: 200, height: 150 },
    type: "image",
    pictureKey: KEY_A,
    isPng: true,
  },
  {
    id: 8,
    pageIndex: 0,
    box: { left: 500, top: 600, width: 100, height: 75 },
    type: "image",
    pictureKey: KEY_A,
    isPng: true,
  },
  {
    id: 9,
    pageIndex: 1,
    box: { left: 0, top: 0, width: 50, height: 40 },
    type: "image",
    pictureKey: KEY_B,
    isPng: false,
  },
  {
    id: 12,
    pageIndex: 0,
    box: { left: 300, top: 700, width: 140, height: 40 },
    type: "text",
    text: "Łukasz Żółć",
    fontPt: 32,
    color: "#1a3399",
    family: "Kaushan Script",
  },
];

const journal = () => buildJournal(SOURCE, records, new Date(Date.UTC(2025, 2, 14, 14, 32, 5)));

/** A journal as the first version wrote it: each item in CSS px of its page's
 * layer, with the layer's size and the box as fractions of it. */
function v1Journal(
  items: { pageIndex: number; layer: { width: number; height: number }; record: ItemRecord }[],
) {
  return {
    format: "velloria-journal",
    version: 1,
    source: SOURCE,
    writtenAt: "2025-03-14T14:32:05.000Z",
    items: items.map(({ pageIndex, layer, record }) => {
      const b = record.box;
      const base = {
        pageIndex,
        layer,
        box: b,
        relative: {
          left: b.left / layer.width,
          top: b.top / layer.height,
          width: b.width / layer.width,
          height: b.height / layer.height,
        },
      };
      return record.type === "text"
        ? { ...base, type: "text", text: record.text, fontPx: record.fontPt, color: record.color }
        : { ...base, type: "image", picture: record.pictureKey, isPng: record.isPng };
    }),
    pictures: [
      ...new Set(items.flatMap((i) => (i.record.type === "image" ? [i.record.pictureKey] : []))),
    ],
  };
}

describe("writing and reading a journal", () => {
  it("reads back exactly what was written, items in their order, each picture listed once", () => {
    const written = journal();
    const read = parseJournal(serializeJournal(written));
    expect(read).toEqual({ ok: true, journal: written });
    expect(written.items.map((i) => i.box.left)).toEqual([120.5, 10, 500, 0, 300]);
    expect(written.pictures).toEqual([KEY_A, KEY_B]);
    expect(written.writtenAt).toBe("2025-03-14T14:32:05.000Z");
    expect(written.version).toBe(3);
  });
});

describe("putting items back", () => {
  it("every item comes back as it was, in page units, whatever the page is shown at", () => {
    const back = journal().items.map((item, n) =>
      recordFromJournal(item, records[n]!.id, PAGES[item.pageIndex]!),
    );
    expect(back).toEqual(records);
  });
});

describe("a journal of the first version (CSS px of the layer shown then) is put back", () => {
  const text = (left: number, top: number, fontPx: number): ItemRecord => ({
    id: 1,
    pageIndex: 0,
    box: { left, top, width: 88, height: 40 },
    type: "text",
    text: "Ana",
    fontPt: fontPx, // written as fontPx by v1Journal
    color: "#000000",
  });
  const picture = (left: number, top: number, width: number, height: number): ItemRecord => ({
    id: 2,
    pageIndex: 0,
    box: { left, top, width, height },
    type: "image",
    pictureKey: KEY_A,
    isPng: true,
  });

  it("lands where that version's save put it: the worked example at 1000 px", () => {
    const page = { width: 612, height: 792 };
    const layer = { width: 1000, height: 1294 };
    const read = parseJournal(
      JSON.stringify(
        v1Journal([
          { pageIndex: 0, layer, record: text(40, 40, 16) },
          { pageIndex: 0, layer, record: picture(40, 40, 220, 165) },
        ]),
      ),
    );
    if (!read.ok) throw new Error(read.reason);
    const [t, p] = read.journal.items.map((item, i) => recordFromJournal(item, i + 1, page));
    const view = { viewBox: [0, 0, 612, 792] as const, rotation: 0 as const, userUnit: 1 };
    if (t?.type !== "text" || p?.type !== "image") throw new Error("kinds changed");
    const placed = placeItem(view, { kind: "text", ...t.box, fontPt: t.fontPt, lineCount: 2 });
    if (placed.kind !== "text") throw new Error("expected text");
    expect(placed.baselines[0]!.x).toBeCloseTo(24.48, 10);
    expect(placed.size).toBeCloseTo(9.7929, 4);
    expect(placed.baselines[0]!.y).toBeCloseTo(758.7042, 4);
    expect(placed.baselines[1]!.y).toBeCloseTo(746.4631, 4);
    const image = placeItem(view, { kind: "image", ...p.box });
    if (image.kind !== "image") throw new Error("expected image");
    expect(image.x).toBeCloseTo(24.48, 10);
    expect(image.width).toBeCloseTo(134.64, 10);
    expect(image.height).toBeCloseTo(100.9892, 4);
    expect(image.y).toBeCloseTo(666.5286, 4);
  });

  // The layer was W px wide and as high as the page's proportions made it,
  // whole px (its client size); the page as shown in page units, turned or not.
  const pages: [string, { width: number; height: number }][] = [
    ["Letter", { width: 612, height: 792 }],
    ["Letter turned 90°", { width: 792, height: 612 }],
    ["a cropped A4 turned 270°", { width: 440.5, height: 350.25 }],
  ];
  const rows = pages.flatMap(([name, page]) =>
    [1000, 752, 500, 1333].map((w) => ({
      name,
      page,
      layer: { width: w, height: Math.floor((w * page.height) / page.width) },
    })),
  );
  it.each(rows)(
    "$name at a layer of $layer.width px: the same part of the page",
    ({ page, layer }) => {
      const at = { left: layer.width * 0.3, top: layer.height * 0.55 };
      const read = parseJournal(
        JSON.stringify(
          v1Journal([
            { pageIndex: 0, layer, record: text(at.left, at.top, 20) },
            {
              pageIndex: 0,
              layer,
              record: picture(at.left, at.top, layer.width / 4, layer.height / 8),
            },
          ]),
        ),
      );
      if (!read.ok) throw new Error(read.reason);
      const [t, p] = read.journal.items.map((item, i) => recordFromJournal(item, i + 1, page));
      for (const r of [t!, p!]) {
        expect(r.box.left / page.width).toBeCloseTo(0.3, 12);
        expect(r.box.top / page.height).toBeCloseTo(0.55, 12);
      }
      expect(p!.box.width / page.width).toBeCloseTo(0.25, 12);
      expect(p!.box.height / page.height).toBeCloseTo(0.125, 12);
      // The font covers as much of the page's height as it did of the layer's.
      expect(t!.type === "text" && t!.fontPt / page.height).toBeCloseTo(20 / layer.height, 12);
      expect(p).toMatchObject({ type: "image", pictureKey: KEY_A, isPng: true });
    },
  );

  it.each<[string, (j: Record<string, any>) => void, RegExp]>([
    ["a page without size", (j) => (j.items[0].layer.width = 0), /item 1's page width/],
    ["no fractions", (j) => delete j.items[0].relative, /item 1's relative position/],
    ["the two positions disagree", (j) => (j.items[1].box.top = 612), /item 2's two positions/],
    ["a font size of zero", (j) => (j.items[0].fontPx = 0), /font size/],
  ])("a damaged one is refused: %s", (_case, edit, reason) => {
    const layer = { width: 1000, height: 1294 };
    const j = v1Journal([
      { pageIndex: 0, layer, record: text(40, 40, 16) },
      { pageIndex: 0, layer, record: picture(40, 40, 220, 165) },
    ]) as Record<string, any>;
    edit(j);
    const read = parseJournal(JSON.stringify(j));
    expect(read.ok === false && read.reason).toMatch(reason);
  });
});

describe("a damaged journal is refused with a plain reason", () => {
  const valid = () => JSON.parse(serializeJournal(journal())) as Record<string, any>;
  const change = (edit: (j: Record<string, any>) => void) => {
    const j = valid();
    edit(j);
    return JSON.stringify(j);
  };
  it.each<[string, string, RegExp]>([
    // case, text of the file, reason
    ["empty", "", /not readable/],
    ["cut short", serializeJournal(journal()).slice(0, 200), /not readable/],
    ["a list", "[]", /not a recovery file/],
    ["null", "null", /not a recovery file/],
    ["another format", change((j) => (j.format = "something-else")), /not a recovery file/],
    ["a newer version", change((j) => (j.version = 4)), /newer version/],
    ["version 0", change((j) => (j.version = 0)), /version/],
    ["no source", change((j) => delete j.source), /document it belongs to/],
    ["an empty path", change((j) => (j.source.path = "")), /path is empty/],
    ["a negative size", change((j) => (j.source.size = -1)), /size/],
    ["a fractional size", change((j) => (j.source.size = 1.5)), /size/],
    ["an upper-case fingerprint", change((j) => (j.source.sha256 = "C".repeat(64))), /fingerprint/],
    ["a time that is no time", change((j) => (j.writtenAt = "2025-13-45T99:00:00Z")), /time/],
    ["a local time", change((j) => (j.writtenAt = "2025-03-14 14:32")), /time/],
    ["no items", change((j) => delete j.items), /items/],
    [
      "an item of an unknown kind",
      change((j) => (j.items[0].type = "ellipse")),
      /item 1 .*unknown kind/,
    ],
    ["a negative page", change((j) => (j.items[1].pageIndex = -1)), /item 2's page/],
    ["a fractional page", change((j) => (j.items[1].pageIndex = 0.5)), /item 2's page/],
    ["a position given as text", change((j) => (j.items[2].box.left = "500")), /item 3's position/],
    ["a font size of zero", change((j) => (j.items[0].fontPt = 0)), /font size/],
    ["a colour by name", change((j) => (j.items[0].color = "red")), /colour/],
    ["text that is not text", change((j) => (j.items[0].text = 5)), /item 1's text/],
    ["a handwriting that is a number", change((j) => (j.items[4].family = 5)), /item 5's hand/],
    [
      "a handwriting that is no family name",
      change((j) => (j.items[4].family = "Z003</style><script>")),
      /item 5's handwriting is not a font family/,
    ],
    ["a handwriting with no name", change((j) => (j.items[4].family = "")), /item 5's hand/],
    ["a picture not listed", change((j) => (j.pictures = [KEY_A])), /item 4's picture/],
    [
      "a picture key that is not a fingerprint",
      change((j) => j.pictures.push("x.png")),
      /picture's key/,
    ],
    ["a picture without its kind", change((j) => delete j.items[1].isPng), /picture kind/],
  ])("%s", (_case, text, reason) => {
    const read = parseJournal(text);
    expect(read.ok).toBe(false);
    if (!read.ok) {
      expect(read.reason).toMatch(/^The recovery file is damaged: /);
      expect(read.reason).toMatch(reason);
    }
  });

  it("a file cut short anywhere is refused, never thrown at", () => {
    const text = serializeJournal(journal());
    for (let end = 0; end < text.length; end++) {
      const read = parseJournal(text.slice(0, end));
      expect(read.ok, `cut at ${end}`).toBe(false);
    }
  });
});

describe("whether a journal belongs to the document", () => {
  const written = journal();
  it.each<[string, Partial<typeof SOURCE>, RegExp | null]>([
    ["the same file", {}, null],
    ["another path", { path: "/home/ana/forms/claim (2).pdf" }, /another document/],
    ["another size", { size: 48214 }, /has changed/],
    ["the same size, other bytes", { sha256: "d".repeat(64) }, /has changed/],
  ])("%s", (_case, differs, reason) => {
    const verdict = journalBelongsTo(written, { ...SOURCE, ...differs });
    if (reason === null) expect(verdict).toEqual({ ok: true });
    else expect(verdict.ok === false && verdict.reason).toMatch(reason);
  });
});

describe("file names", () => {
  it.each(["/home/ana/forms/claim.pdf", "/home/ana/forms/Claim.pdf", "/tmp/résumé — final.pdf"])(
    "the journal of %s is named by the SHA-256 of its path",
    async (path) => {
      const digest = createHash("sha256").update(path, "utf8").digest("hex");
      expect(await journalFileName(path)).toBe(`${digest}.journal.json`);
    },
  );

  it("a picture's file is named by its key, and nothing else is accepted", () => {
    expect(pictureFileName(KEY_B)).toBe(`${KEY_B}.picture`);
    expect(() => pictureFileName("../../etc/passwd")).toThrow();
  });
});

describe("form field values in a journal", () => {
  const fields = [
    { name: "applicant.name", value: "Zoë 東京" },
    { name: "pets", value: ["Cat", "Fish"] },
    {
      name: "colour",
      value: "Blue",
      widget: {
        name: "colour",
        pageIndex: 0,
        ordinal: 1,
        rect: [140, 520, 156, 536] as [number, number, number, number],
      },
    },
  ];
  const written = () =>
    buildJournal(SOURCE, records, new Date(Date.UTC(2025, 2, 14, 14, 32, 5)), fields);

  it("reads back the values, radios with the widget chosen, beside the items", () => {
    const j = written();
    expect(j.version).toBe(3);
    const read = parseJournal(serializeJournal(j));
    expect(read).toEqual({ ok: true, journal: j });
    expect(read.ok && read.journal.fields).toEqual([
      fields[0],
      fields[1],
      {
        name: "colour",
        value: "Blue",
        widget: { pageIndex: 0, ordinal: 1, rect: [140, 520, 156, 536] },
      },
    ]);
  });

  it("reads a version 2 journal, which has no fields, with none", () => {
    const { fields: _none, ...v2 } = { ...written(), version: 2 };
    const read = parseJournal(JSON.stringify(v2));
    expect(read.ok && read.journal.fields).toEqual([]);
  });

  it.each([
    [
      "no list",
      (j: Record<string, unknown>) => delete j.fields,
      "its list of form fields is missing.",
    ],
    [
      "a number for a value",
      (j: Record<string, unknown>) => ((j.fields as { value: unknown }[])[0]!.value = 5),
      "form field 1's value is not text.",
    ],
    [
      "a widget without a place",
      (j: Record<string, unknown>) =>
        delete (j.fields as { widget?: { rect?: unknown } }[])[2]!.widget!.rect,
      "form field 3's widget has no place.",
    ],
  ])("refuses a version 3 journal with %s among its fields", (_, damage, reason) => {
    const j = JSON.parse(serializeJournal(written())) as Record<string, unknown>;
    damage(j);
    expect(parseJournal(JSON.stringify(j))).toEqual({
      ok: false,
      reason: `The recovery file is damaged: ${reason}`,
    });
  });
});
