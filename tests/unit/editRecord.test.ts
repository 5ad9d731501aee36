// The record of a completed copy's items that its update carries, so that the
// copy can be edited again: written by the update's composer, read back as
// the host reads it (qpdf), and refused whenever it is not exactly ours.
import { createHash } from "node:crypto";
import { spawnSync } from "node:child_process";
import { PDFDocument, StandardFonts } from "pdf-lib";
import { describe, expect, it } from "vitest";
import { composeUpdate } from "../../page/src/output/compose";
import { buildEditRecord, parseEditRecord, readEditAnswer } from "../../page/src/core/editRecord";
import type { ItemSnapshot } from "../../page/src/output/model/snapshot";
import { editRecordAnswer, readRecord } from "../support/editRecord";
import { qpdfCheck } from "../support/poppler";
import { updateBaseOf } from "../support/updateBase";
import { makePng } from "../page/pictures";

const haveQpdf = spawnSync("which", ["qpdf"]).status === 0;

async function makeOriginal(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < 2; i++)
    doc.addPage([300, 200]).drawText(`Page ${i + 1}`, { x: 30, y: 150, font });
  return doc.save({ useObjectStreams: false });
}

async function completed(
  original: Uint8Array,
  items: ItemSnapshot[],
  fields = [],
  base = updateBaseOf(original),
) {
  const section = await composeUpdate(original, items, 2, base, { fields });
  return new Uint8Array(Buffer.concat([original, section]));
}

const sha = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

const picture = new Uint8Array(makePng(8, 4));
const ITEMS: ItemSnapshot[] = [
  {
    type: "text",
    pageIndex: 1,
    left: 40,
    top: 30,
    fontPt: 14,
    color: "#102030",
    text: "Ann Lee",
    width: 60,
    height: 18,
  },
  {
    type: "image",
    pageIndex: 0,
    left: 10,
    top: 12,
    width: 80,
    height: 40,
    bytes: picture,
    isPng: true,
  },
  {
    type: "image",
    pageIndex: 1,
    left: 100,
    top: 60,
    width: 40,
    height: 20,
    bytes: picture,
    isPng: true,
  },
];

describe.skipIf(!haveQpdf)("the record in a completed copy", () => {
  it("names the original revision and holds every item, its pictures once", async () => {
    const original = await makeOriginal();
    const copy = await completed(original, ITEMS);
    expect(qpdfCheck(copy).code).toBe(0);
    const found = readRecord(copy)!;
    expect(found.record.original).toEqual({ length: original.length, sha256: sha(original) });
    expect(found.pictures).toHaveLength(1);
    expect(Buffer.from(found.pictures[0]!).equals(Buffer.from(picture))).toBe(true);

    const read = readEditAnswer(new Uint8Array(editRecordAnswer(copy)!.answer))!;
    expect(read.matches).toBe(true);
    expect(read.record.items).toEqual([
      {
        type: "text",
        pageIndex: 1,
        box: { left: 40, top: 30, width: 60, height: 18 },
        text: "Ann Lee",
        fontPt: 14,
        color: "#102030",
      },
      {
        type: "image",
        pageIndex: 0,
        box: { left: 10, top: 12, width: 80, height: 40 },
        picture: 0,
        isPng: true,
      },
      {
        type: "image",
        pageIndex: 1,
        box: { left: 100, top: 60, width: 40, height: 20 },
        picture: 0,
        isPng: true,
      },
    ]);
  });

  it("of a copy saved again as it is names that copy, and only the newest record is read", async () => {
    const original = await makeOriginal();
    const first = await completed(original, ITEMS);
    // Without the host's hash of what it read, the page takes its own.
    const second = await completed(first, [ITEMS[0]!], [], { ...updateBaseOf(first), sha256: "" });
    expect(qpdfCheck(second).code).toBe(0);
    const found = readRecord(second)!;
    expect(found.record.original).toEqual({ length: first.length, sha256: sha(first) });
    expect(found.record.items).toHaveLength(1);
    expect(found.pictures).toHaveLength(0);
  });

  it("does not match once the original revision inside the copy changed", async () => {
    const original = await makeOriginal();
    const copy = await completed(original, ITEMS);
    // A byte of the header's binary comment: the file still reads the same.
    copy[10] ^= 0x01;
    expect(editRecordAnswer(copy)!.matches).toBe(false);
    expect(readEditAnswer(new Uint8Array(editRecordAnswer(copy)!.answer))!.matches).toBe(false);
  });
});

describe("reading a record", () => {
  const good = () =>
    JSON.parse(
      JSON.stringify(
        buildEditRecord(
          { length: 100, sha256: "a".repeat(64) },
          [
            {
              type: "text",
              pageIndex: 0,
              left: 1,
              top: 2,
              text: "x",
              fontPt: 12,
              color: "#000000",
            },
            {
              type: "image",
              pageIndex: 0,
              left: 1,
              top: 2,
              width: 3,
              height: 4,
              isPng: false,
              picture: 0,
            },
          ],
          [
            { name: "a.b", value: "yes" },
            {
              name: "r",
              value: "On",
              widget: { name: "r", pageIndex: 0, ordinal: 1, rect: [0, 0, 10, 10] },
            },
            { name: "list", value: ["one", "two"] },
          ],
        ),
      ),
    ) as Record<string, unknown> & {
      items: Record<string, unknown>[];
      fields: Record<string, unknown>[];
    };

  it("reads back what was built, field values included", () => {
    const parsed = parseEditRecord(good(), 1);
    expect(parsed.ok && parsed.record.fields).toEqual(good().fields);
    expect(parsed.ok && parsed.record.items[0]!.box).toEqual({
      left: 1,
      top: 2,
      width: 0,
      height: 0,
    });
  });

  it.each<[string, (r: ReturnType<typeof good>) => void, number]>([
    ["of another format", (r) => (r.format = "velloria-journal"), 1],
    ["of a newer version", (r) => (r.version = 2), 1],
    [
      "with a fingerprint that is not one",
      (r) => ((r.original as { sha256: string }).sha256 = "zz"),
      1,
    ],
    ["naming a picture it does not carry", () => {}, 0],
    ["with a colour that is not one", (r) => (r.items[0]!.color = "red"), 1],
    ["with a font size of zero", (r) => (r.items[0]!.fontPt = 0), 1],
    ["with an item of an unknown kind", (r) => (r.items[0]!.type = "video"), 1],
    ["with a field value that is not text", (r) => (r.fields[0]!.value = 3), 1],
    [
      "with a widget key without its rectangle",
      (r) => ((r.fields[1]!.widget as Record<string, unknown>).rect = [1]),
      1,
    ],
  ])("refuses one %s", (_what, spoil, pictures) => {
    const record = good();
    spoil(record);
    expect(parseEditRecord(record, pictures).ok).toBe(false);
  });

  it.each([
    ["without its head's end", "{}"],
    ["whose pictures run past the answer", `{"matches":true,"record":"{}","pictures":[5]}\n12`],
    ["with bytes no picture accounts for", `{"matches":true,"record":"{}","pictures":[]}\n12`],
    ["whose record is not JSON", `{"matches":true,"record":"{","pictures":[]}\n`],
  ])("refuses the host's answer %s", (_what, text) => {
    expect(readEditAnswer(new TextEncoder().encode(text))).toBeNull();
  });
});
