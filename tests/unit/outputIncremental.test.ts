// Saving as an incremental update: the completed copy is the original's bytes
// followed by one section with only the new and changed objects. Checked
// against originals of every cross-reference kind, generated with qpdf, with
// qpdf (structure), poppler (text, pixels against today's full rewrite) and
// the original's own numbering.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { existsSync } from "node:fs";
import { PDFDocument } from "pdf-lib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { composeDocument, composeUpdate } from "../../page/src/output/compose";
import type { ItemSnapshot, TextSnapshot } from "../../page/src/output/model/snapshot";
import { qpdfCheck, renderPage, wordsOf, type Raster } from "../support/poppler";
import { newestIsStream, updateBaseOf } from "../support/updateBase";
import { qpdfRewrite, threePageOriginal } from "../support/originals";
import { buildForm } from "./support/formFixture";
import { qpdfFields, qpdfText } from "./support/formCheck";
import { findFace, hasTool, HbFontHost } from "./support/hbFontHost";

const haveTools = ["qpdf", "pdftoppm", "pdftotext"].every(
  (t) => spawnSync("which", [t]).status === 0,
);

let dir: string;
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), "velloria-update-"));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function word(text: string, pageIndex: number): TextSnapshot {
  return {
    type: "text",
    pageIndex,
    left: 150,
    top: 20,
    fontPt: 16,
    color: "#c81e1e",
    text,
  };
}

async function appendUpdate(original: Uint8Array, items: ItemSnapshot[]): Promise<Uint8Array> {
  const section = await composeUpdate(original, items, 3, updateBaseOf(original));
  const copy = new Uint8Array(original.length + section.length);
  copy.set(original, 0);
  copy.set(section, original.length);
  return copy;
}

/** The object numbers the xref table of `bytes` gives, and where (qpdf's words). */
function xrefOf(bytes: Uint8Array): Map<number, string> {
  const file = join(dir, "xref.pdf");
  writeFileSync(file, bytes);
  const out = execFileSync("qpdf", ["--show-xref", file], { encoding: "utf8" });
  return new Map(
    out
      .trim()
      .split("\n")
      .map((line) => {
        const [og, where] = line.split(": ");
        return [Number(og!.split("/")[0]), where!] as [number, string];
      }),
  );
}

function differing(a: Raster, b: Raster): number {
  expect([a.width, a.height]).toEqual([b.width, b.height]);
  let n = 0;
  for (let i = 0; i < a.data.length; i += 3) {
    if ([0, 1, 2].some((c) => Math.abs(a.data[i + c]! - b.data[i + c]!) > 8)) n++;
  }
  return n;
}

type Case = { name: string; make: (plain: Uint8Array) => Promise<Uint8Array> | Uint8Array };

const CASES: Case[] = [
  { name: "cross-reference table", make: (plain) => plain },
  {
    name: "pdf-lib's own save (object streams)",
    make: async (plain) => (await PDFDocument.load(plain)).save(),
  },
  { name: "object streams", make: (plain) => qpdfRewrite(plain, ["--object-streams=generate"]) },
  { name: "linearised", make: (plain) => qpdfRewrite(plain, ["--linearize"]) },
  {
    name: "linearised with object streams",
    make: (plain) => qpdfRewrite(plain, ["--linearize", "--object-streams=generate"]),
  },
  {
    name: "an earlier incremental update (table)",
    make: (plain) => appendUpdate(plain, [word("Earlier", 0)]),
  },
  {
    name: "an earlier incremental update (stream)",
    make: (plain) =>
      appendUpdate(qpdfRewrite(plain, ["--object-streams=generate"]), [word("Earlier", 2)]),
  },
];

describe.skipIf(!haveTools)("a save as an incremental update", () => {
  it.each(CASES)(
    "$name: original kept, one sound section after it",
    async ({ make }) => {
      const original = await make(await threePageOriginal());
      const items = [word("Hello", 1)];
      const copy = await appendUpdate(original, items);

      // The original's bytes, exactly, and still a sound document on their own.
      expect(Buffer.from(copy.subarray(0, original.length)).equals(Buffer.from(original))).toBe(
        true,
      );
      expect(qpdfCheck(copy.subarray(0, original.length)).code).toBe(0);
      const check = qpdfCheck(copy);
      expect(check.output).not.toMatch(/WARNING/);
      expect(check.code).toBe(0);
      expect(newestIsStream(copy)).toBe(newestIsStream(original));

      // Only objects that are new or changed: a page, its content, a font, no
      // more; new numbers after every number of the original (object streams
      // and earlier revisions included).
      const before = xrefOf(original);
      const after = xrefOf(copy);
      const appended = [...after].filter(([n, where]) => before.get(n) !== where).map(([n]) => n);
      const firstFree = Math.max(...before.keys()) + 1;
      const added = appended.filter((n) => !before.has(n));
      expect(added.every((n) => n >= firstFree)).toBe(true);
      expect(appended.length).toBeLessThanOrEqual(8);

      // What today's full rewrite shows, word for word and pixel for pixel.
      const full = await composeDocument(original, items, 3);
      expect(wordsOf(copy).map((w) => [w.page, w.text])).toEqual(
        wordsOf(full).map((w) => [w.page, w.text]),
      );
      for (const pageNumber of [1, 2, 3]) {
        expect(
          differing(
            renderPage(copy, pageNumber, ["-r", "72"]),
            renderPage(full, pageNumber, ["-r", "72"]),
          ),
        ).toBe(0);
      }
    },
    60_000,
  );

  it("changes nothing else: the document's information and the other pages stay as they were", async () => {
    const original = qpdfRewrite(await threePageOriginal(), ["--object-streams=generate"]);
    const copy = await appendUpdate(original, [word("Hello", 0)]);
    const section = Buffer.from(copy.subarray(original.length)).toString("latin1");
    expect(section).not.toMatch(/\/Producer|\/ModDate/);
    // One page dictionary rewritten (pages are /Type /Page), not three.
    expect(section.match(/\/Type \/Page\b/g)?.length).toBe(1);
    // The trailer continues the original's: same /Root and first /ID.
    const base = updateBaseOf(original);
    expect(section).toContain(`/Root ${base.root}`);
    expect(section).toContain(`/ID [<${base.id0}>`);
    expect(section).toContain(`/Prev ${base.prev}`);
  }, 60_000);
});

/** Beside the checkout, as the page tests find it; VELLORIA_CORPUS points elsewhere. */
const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(__dirname, "../../../shared/corpus");
const corpus = (name: string) => join(CORPUS, name);

/** The warnings `qpdf --check` gives, one per line, without the file's name. */
const warningsOf = (pdf: Uint8Array) =>
  qpdfCheck(pdf)
    .output.split("\n")
    .filter((line) => line.startsWith("WARNING"))
    .map((line) => line.replace(/^WARNING: [^:]*: /, ""));

function pdfsig(pdf: Uint8Array): string {
  const file = join(dir, "signed.pdf");
  writeFileSync(file, pdf);
  return spawnSync("pdfsig", [file], { encoding: "utf8" }).stdout;
}

describe.skipIf(!haveTools)("an update to real-world documents", () => {
  it.each([
    "hybrid_xref_table_plus_xrefstm.pdf",
    "form_irs_f1040_2010_prefilled.pdf",
    "large_206p_linearized_objstm_irs_i1040.pdf",
    "signed_pkcs7_valid.pdf",
    "tracemonkey.pdf",
  ])(
    "%s: the word shows as in a full rewrite, and qpdf finds nothing new",
    async (name) => {
      if (!existsSync(corpus(name))) return;
      const original = new Uint8Array(readFileSync(corpus(name)));
      const pages = (await PDFDocument.load(original)).getPageCount();
      const items = [{ ...word("Corpus", 0), left: 300, top: 40 }];
      const section = await composeUpdate(original, items, pages, updateBaseOf(original));
      const copy = Buffer.concat([original, section]);
      expect(section.length).toBeLessThan(64 * 1024);
      // The original's own warnings (a linearised file's hint tables) end with
      // its linearisation; nothing else is added.
      const before = new Set(warningsOf(original));
      expect(warningsOf(copy).filter((w) => !before.has(w))).toEqual([]);
      const full = await composeDocument(original, items, pages);
      const shown = renderPage(copy, 1, ["-r", "50"]);
      expect(differing(shown, renderPage(original, 1, ["-r", "50"]))).toBeGreaterThan(20);
      expect(differing(shown, renderPage(full, 1, ["-r", "50"]))).toBe(0);
    },
    240_000,
  );

  it.each(["keep", "flatten"] as const)(
    "keeps an earlier approval signature valid, over its own revision (form: %s)",
    async (choice) => {
      const name = corpus("signed_pkcs7_valid.pdf");
      if (!existsSync(name)) return;
      const original = new Uint8Array(readFileSync(name));
      const section = await composeUpdate(
        original,
        [word("Signed", 0)],
        1,
        updateBaseOf(original),
        {
          formChoice: () => Promise.resolve(choice),
        },
      );
      const report = pdfsig(Buffer.concat([original, section]));
      expect(report).toContain("Signature is Valid");
      expect(report).toContain("Not total document signed");
    },
    60_000,
  );
});

const helvetica = ["hb-shape", "hb-subset", "fc-match", "fc-query"].every(hasTool)
  ? (findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans"))
  : null;

describe.skipIf(!haveTools || !helvetica)("form values in an update", () => {
  it("carries the new values and appearances, the form's other fields as they were", async () => {
    const { bytes: original } = await buildForm({ needAppearances: true });
    const section = await composeUpdate(original, [], 1, updateBaseOf(original), {
      fonts: new HbFontHost([helvetica!]),
      fields: [{ name: "name", value: "Updated value" }],
    });
    const copy = Buffer.concat([original, section]);
    const path = join(dir, "form-update.pdf");
    writeFileSync(path, copy);
    const check = qpdfCheck(copy);
    expect(check.output).not.toMatch(/WARNING/);
    expect(check.code).toBe(0);
    const fields = qpdfFields(path);
    expect(qpdfText(fields.get("name")![0]!.value)).toBe("Updated value");
    const before = qpdfFields(writeAndPath(original));
    for (const [name, [field]] of before) {
      if (name !== "name") expect(fields.get(name)![0]!.value).toEqual(field!.value);
    }
  }, 120_000);
});

function writeAndPath(bytes: Uint8Array): string {
  const path = join(dir, "form-original.pdf");
  writeFileSync(path, bytes);
  return path;
}
