// Reading a document for an update by its cross-reference sections, each
// object when it is looked up: every object comes out as pdf-lib's whole
// parse reads it, over every kind of cross-reference an original may have,
// and a large document's save parses only a small part of it.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { PDFDocument, PDFName, type PDFObject } from "pdf-lib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { composeUpdate } from "../../page/src/output/compose";
import { lazyStats, loadLazily } from "../../page/src/output/lazyDocument";
import { unpredict } from "../../page/src/output/model/predictor";
import { updateBaseOf } from "../support/updateBase";
import { qpdfRewrite, threePageOriginal } from "../support/originals";

const haveQpdf = spawnSync("which", ["qpdf"]).status === 0;
const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(__dirname, "../../../shared/corpus");

let dir: string;
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), "velloria-lazy-"));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

async function withUpdate(original: Uint8Array): Promise<Uint8Array> {
  const item = {
    type: "text" as const,
    pageIndex: 1,
    left: 100,
    top: 20,
    fontPt: 14,
    color: "#000000",
    text: "Earlier",
  };
  const section = await composeUpdate(original, [item], 3, updateBaseOf(original));
  return Buffer.concat([original, section]);
}

function bytesOf(object: PDFObject): Buffer {
  const out = new Uint8Array(object.sizeInBytes());
  object.copyBytesInto(out, 0);
  return Buffer.from(out);
}

const GENERATED: { name: string; make: (plain: Uint8Array) => Promise<Uint8Array> | Uint8Array }[] =
  [
    { name: "a cross-reference table", make: (plain) => plain },
    {
      name: "pdf-lib's object streams",
      make: async (plain) => (await PDFDocument.load(plain)).save(),
    },
    {
      name: "object streams, a predicted stream",
      make: (plain) => qpdfRewrite(plain, ["--object-streams=generate"]),
    },
    { name: "linearised", make: (plain) => qpdfRewrite(plain, ["--linearize"]) },
    {
      name: "linearised, object streams",
      make: (plain) => qpdfRewrite(plain, ["--linearize", "--object-streams=generate"]),
    },
    { name: "an update after a table", make: (plain) => withUpdate(plain) },
    {
      name: "an update after a stream",
      make: (plain) => withUpdate(qpdfRewrite(plain, ["--object-streams=generate"])),
    },
  ];

/** The objects the file's cross-reference sections give as in use (qpdf's reading). */
function listedObjects(bytes: Uint8Array): Set<number> {
  const file = join(dir, "listed.pdf");
  writeFileSync(file, bytes);
  const out = execFileSync("qpdf", ["--show-xref", file], { encoding: "utf8" });
  return new Set(
    out
      .trim()
      .split("\n")
      .filter(
        (line) => /compressed|offset = [1-9]/.test(line) && !/uncompressed; offset = 0$/.test(line),
      )
      .map((line) => Number(line.split("/")[0])),
  );
}

/** Every object pdf-lib's whole parse finds, looked up lazily, is the same;
 * one no section lists (found by pdf-lib's scan of the file) is not there. */
async function expectSameObjects(bytes: Uint8Array): Promise<void> {
  const whole = await PDFDocument.load(bytes, { updateMetadata: false });
  const lazy = loadLazily(bytes);
  const listed = listedObjects(bytes);
  expect(lazy.getPageCount()).toBe(whole.getPageCount());
  const differing: string[] = [];
  for (const [ref, object] of whole.context.enumerateIndirectObjects()) {
    const found = lazy.context.lookup(ref);
    const same = listed.has(ref.objectNumber)
      ? found !== undefined && bytesOf(found).equals(bytesOf(object))
      : found === undefined;
    if (!same) differing.push(ref.toString());
  }
  expect(differing).toEqual([]);
}

describe.skipIf(!haveQpdf)("a document read by its cross-reference sections", () => {
  it.each(GENERATED)("$name: every object as pdf-lib reads it", async ({ make }) => {
    await expectSameObjects(await make(await threePageOriginal()));
  });

  it.each([
    "hybrid_xref_table_plus_xrefstm.pdf",
    "form_irs_f1040_2010_prefilled.pdf",
    "signed_pkcs7_valid.pdf",
    "tracemonkey.pdf",
  ])(
    "%s: every object as pdf-lib reads it",
    async (name) => {
      const file = join(CORPUS, name);
      if (!existsSync(file)) return;
      await expectSameObjects(new Uint8Array(readFileSync(file)));
    },
    60_000,
  );

  it("parses of a 206-page document only what a word on its first page needs", async () => {
    const file = join(CORPUS, "large_206p_linearized_objstm_irs_i1040.pdf");
    if (!existsSync(file)) return;
    const bytes = new Uint8Array(readFileSync(file));
    const doc = loadLazily(bytes);
    expect(doc.getPageCount()).toBe(206);
    const page = doc.getPage(0);
    page.node.Resources();
    page.node.get(PDFName.of("Contents"));
    const { parsed, inflated } = lazyStats(doc.context)!;
    // The page tree (206 leaves and their nodes) and the first page.
    expect(parsed).toBeLessThan(400);
    expect(inflated).toBeLessThan(20);
  });

  it.each([
    ["no startxref", (b: Buffer) => b.subarray(0, b.length - 40)],
    [
      "a section past the end",
      (b: Buffer) => Buffer.concat([b, Buffer.from("startxref\n99999999\n%%EOF\n")]),
    ],
    [
      "a section not where it says",
      (b: Buffer) => Buffer.concat([b, Buffer.from("startxref\n3\n%%EOF\n")]),
    ],
  ])("refuses %s, before anything is looked up", async (_, damage) => {
    const damaged = new Uint8Array(damage(Buffer.from(await threePageOriginal())));
    expect(() => loadLazily(damaged)).toThrow(/cross-reference/);
  });
});

describe("undoing a stream's predictor", () => {
  // Two rows of two bytes, one byte per pixel: [10, 20] then [30, 50], the
  // second row written with each of PNG's filters.
  it.each([
    [0, [30, 50]],
    [1, [30, 20]],
    [2, [20, 30]],
    [3, [25, 25]],
    [4, [20, 20]],
  ])("PNG filter %i", (filter, second) => {
    const data = Uint8Array.from([0, 10, 20, filter, ...second]);
    const parms = { predictor: 12, colors: 1, bitsPerComponent: 8, columns: 2 };
    expect([...unpredict(data, parms)]).toEqual([10, 20, 30, 50]);
  });

  it("TIFF prediction, and none", () => {
    const parms = { predictor: 2, colors: 1, bitsPerComponent: 8, columns: 3 };
    expect([...unpredict(Uint8Array.from([5, 1, 250, 7, 0, 1]), parms)]).toEqual([
      5, 6, 0, 7, 7, 8,
    ]);
    expect([...unpredict(Uint8Array.from([1, 2]), { ...parms, predictor: 1 })]).toEqual([1, 2]);
  });

  it("refuses a row filter it does not know", () => {
    const parms = { predictor: 12, colors: 1, bitsPerComponent: 8, columns: 1 };
    expect(() => unpredict(Uint8Array.from([9, 1]), parms)).toThrow(/filter 9/);
  });
});
