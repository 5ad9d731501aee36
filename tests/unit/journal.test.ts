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

const KEY_A = "a".repeat(64);
const KEY_B = "0123456789abcdef".repeat(4);
const SOURCE = { path: "/home/ana/forms/claim.pdf", size: 48213, sha256: "c".repeat(64) };
const LAYERS = [
  { width: 1000, height: 1294 },
  { width: 1000, height: 707 },
];

const records: ItemRecord[] = [
  {
    id: 3,
    pageIndex: 1,
    box: { left: 120.5, top: 33.25, width: 88, height: 21 },
    type: "text",
    text: "Ana Marí\u0301a\nsecond line",
    fontPx: 12.5,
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
];

const journal = () =>
  buildJournal(SOURCE, records, (i) => LAYERS[i]!, new Date(Date.UTC(2025, 2, 14, 14, 32, 5)));

describe("writing and reading a journal", () => {
  it("reads back exactly what was written, items in their order, each picture listed once", () => {
    const written = journal();
    const read = parseJournal(serializeJournal(written));
    expect(read).toEqual({ ok: true, journal: written });
    expect(written.items.map((i) => i.box.left)).toEqual([120.5, 10, 500, 0]);
    expect(written.pictures).toEqual([KEY_A, KEY_B]);
    expect(written.writtenAt).toBe("2025-03-14T14:32:05.000Z");
  });

  it("refuses to place items on a page that has no size", () => {
    expect(() =>
      buildJournal(SOURCE, records, () => ({ width: 0, height: 0 }), new Date()),
    ).toThrow(/no size/);
  });
});

describe("putting items back", () => {
  it("at the size they were written, every item comes back as it was", () => {
    const back = journal().items.map((item, n) =>
      recordFromJournal(item, records[n]!.id, LAYERS[item.pageIndex]!),
    );
    expect(back).toEqual(records);
  });

  it.each([
    // layer the page is shown at now, expected box and font size of the text item
    [{ width: 500, height: 353.5 }, { left: 60.25, top: 16.625, width: 44, height: 10.5 }, 6.25],
    [{ width: 1200, height: 848.4 }, { left: 144.6, top: 39.9, width: 105.6, height: 25.2 }, 15],
  ])("on a layer of %o the text covers the same part of the page", (layer, box, fontPx) => {
    const text = recordFromJournal(journal().items[0]!, 3, layer);
    expect(text.type).toBe("text");
    for (const k of ["left", "top", "width", "height"] as const)
      expect(text.box[k]).toBeCloseTo(box[k], 9);
    expect(text.type === "text" && text.fontPx).toBeCloseTo(fontPx, 9);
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
    ["a newer version", change((j) => (j.version = 2)), /newer version/],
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
    ["a page without size", change((j) => (j.items[0].layer.width = 0)), /item 1's page width/],
    [
      "the two positions disagree",
      change((j) => (j.items[2].box.top = 612)),
      /item 3's two positions/,
    ],
    ["a font size of zero", change((j) => (j.items[0].fontPx = 0)), /font size/],
    ["a colour by name", change((j) => (j.items[0].color = "red")), /colour/],
    ["text that is not text", change((j) => (j.items[0].text = 5)), /item 1's text/],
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
