// Saves text items in many scripts with real installed faces, shaped and
// subset by HarfBuzz's tools, and reads the files back with poppler and qpdf.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument } from "pdf-lib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { composeDocument } from "../../page/src/output/compose";
import type { TextSnapshot } from "../../page/src/output/model/snapshot";
import { findFace, hasTool, HbFontHost, type FaceFile } from "./support/hbFontHost";

const tools = ["hb-shape", "hb-subset", "fc-match", "fc-query", "pdftotext", "pdffonts", "qpdf"];
const haveTools = tools.every(hasTool);

const faceOf = (family: string) => (haveTools ? findFace(family, family) : null);
const helvetica = haveTools
  ? (findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans"))
  : null;

let dir = "";
let blank: Uint8Array = new Uint8Array();
beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "velloria-fonts-"));
  const doc = await PDFDocument.create();
  doc.addPage([595, 842]);
  blank = await doc.save();
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function textItem(text: string, top = 100, color = "#1a2b3c"): TextSnapshot {
  return {
    type: "text",
    pageIndex: 0,
    left: 50,
    top,
    fontPt: 16,
    color,
    text,
  };
}

let saved = 0;
async function save(items: TextSnapshot[], host: HbFontHost) {
  const bytes = await composeDocument(blank, items, 1, { fonts: host });
  const path = join(dir, `out${saved++}.pdf`);
  writeFileSync(path, bytes);
  return { path, added: bytes.length - blank.length };
}

const run = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8" });
/** The words of a text, as a reader compares them: composed, without the
 * embedding marks poppler puts around right-to-left text. */
const words = (text: string) =>
  text
    .normalize("NFC")
    .replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, "")
    .split(/\s+/)
    .filter(Boolean);

/** pdffonts' rows. */
function fonts(path: string) {
  return run("pdffonts", path)
    .split("\n")
    .slice(2)
    .filter(Boolean)
    .map((line) => {
      const m = /^(\S+)\s+(.+?)\s+(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+$/.exec(
        line.trim(),
      );
      if (!m) throw new Error(`unexpected pdffonts line: ${line}`);
      const [, name, type, encoding, emb, sub, uni] = m;
      return { name: name!, type: type!, encoding, emb, sub, uni };
    });
}

// name, text, the faces after Helvetica's in fallback order, most bytes added, mixed directions
const cases: [string, string, string[], number, boolean][] = [
  ["Polish", "Łukasz Żółć zażółcił gęślą jaźń", [], 30_000, false],
  ["Czech", "Příliš žluťoučký kůň úpěl ďábelské ódy", ["Noto Sans"], 30_000, false],
  [
    "Vietnamese, stacked marks typed whole",
    "Tiếng Việt có dấu: ặ ễ ữ ợ",
    ["Noto Sans"],
    30_000,
    false,
  ],
  [
    "Vietnamese, stacked marks typed as sequences",
    "Vie\u0323\u0302t nu\u031b\u0303",
    ["Noto Sans"],
    30_000,
    false,
  ],
  ["Greek", "Καλημέρα κόσμε, ΑΒΓΔ", ["Noto Sans"], 30_000, false],
  ["Cyrillic", "Съешь же ещё этих мягких булок", ["Noto Sans"], 30_000, false],
  ["Arabic", "مرحبا بالعالم", ["Noto Naskh Arabic"], 100_000, false],
  ["Hebrew", "שלום עולם", ["Noto Sans Hebrew"], 100_000, false],
  ["Devanagari with conjuncts", "नमस्ते दुनिया क्षत्रिय", ["Noto Sans Devanagari"], 100_000, false],
  ["Thai", "สวัสดีชาวโลก น้ำ", ["Noto Sans Thai"], 100_000, false],
  [
    "Chinese, 20 characters",
    "我能吞下玻璃而不伤身体天地玄黄宇宙洪荒日",
    ["Noto Sans CJK SC"],
    100_000,
    false,
  ],
  ["Japanese", "こんにちは世界 カタカナ", ["Noto Sans CJK JP"], 100_000, false],
  ["Korean", "안녕하세요 세계", ["Noto Sans CJK KR"], 100_000, false],
  [
    "symbols",
    "Done ✓ Failed ✗ Box ☐ Next → Price ₹100",
    ["Noto Sans", "DejaVu Sans"],
    100_000,
    false,
  ],
  [
    "left-to-right with a right-to-left run",
    "Name: محمد 123",
    ["Noto Naskh Arabic"],
    100_000,
    true,
  ],
];

describe.skipIf(!haveTools || !helvetica)("text saved with real faces", { timeout: 60_000 }, () => {
  it.for(cases)(
    "%s: the words come back from an embedded subset",
    async ([, text, families, maxBytes, mixed], ctx) => {
      const fallbacks = families.map(faceOf);
      if (fallbacks.some((f) => !f)) return ctx.skip();
      const host = new HbFontHost([helvetica!, ...(fallbacks as FaceFile[])]);
      const { path, added } = await save([textItem(text)], host);

      expect(spawnSync("qpdf", ["--check", path]).status).toBe(0);
      const back = words(run("pdftotext", "-enc", "UTF-8", path, "-"));
      // Where poppler puts the spaces around a right-to-left run inside a
      // left-to-right line is its own choice; the characters must all be there.
      if (mixed) expect(back.join("")).toBe(words(text).join(""));
      else expect(back).toEqual(words(text));
      const rows = fonts(path);
      expect(rows.length).toBeGreaterThan(0);
      for (const row of rows) {
        expect(row.name).toMatch(/^[A-Z]{6}\+/);
        expect(row.type).toMatch(/^CID (TrueType|Type 0C)/);
        expect([row.emb, row.sub, row.uni]).toEqual(["yes", "yes", "yes"]);
      }
      expect(added).toBeLessThanOrEqual(maxBytes);
    },
  );
});

/** The content streams of a saved file, uncompressed by qpdf. */
function uncompressed(path: string): string {
  return execFileSync("qpdf", ["--qdf", "--object-streams=disable", path, "-"]).toString("latin1");
}

describe.skipIf(!haveTools || !helvetica)("faces shared by a save", { timeout: 60_000 }, () => {
  it("embeds each face once for all items and pages, and keeps WinAnsi items in standard Helvetica", async (ctx) => {
    const hebrew = faceOf("Noto Sans Hebrew");
    if (!hebrew) return ctx.skip();
    const host = new HbFontHost([helvetica!, hebrew]);
    const doc = await PDFDocument.create();
    doc.addPage([595, 842]);
    doc.addPage([595, 842]);
    const source = await doc.save();
    const items = [
      textItem("Żaneta שלום", 100),
      textItem("Plain text, café", 200),
      { ...textItem("Łódź\nעולם טוב", 300), pageIndex: 1 },
    ];
    const path = join(dir, "shared.pdf");
    writeFileSync(path, await composeDocument(source, items, 2, { fonts: host }));

    expect(spawnSync("qpdf", ["--check", path]).status).toBe(0);
    expect(host.subsets.sort()).toEqual(["f0", "f1"]);
    const rows = fonts(path);
    const embedded = rows.filter((r) => r.emb === "yes");
    expect(embedded.map((r) => r.name.replace(/^[A-Z]{6}\+/, "")).sort()).toEqual([
      "NimbusSans-Regular-Identity-H",
      "NotoSansHebrew-Regular",
    ]);
    expect(new Set(embedded.map((r) => r.name)).size).toBe(2);
    expect(rows.filter((r) => r.emb === "no").map((r) => [r.name, r.type])).toEqual([
      ["Helvetica", "Type 1"],
    ]);
    const page2 = words(run("pdftotext", "-f", "2", "-l", "2", "-enc", "UTF-8", path, "-"));
    expect(page2).toEqual(["Łódź", "עולם", "טוב"]);
  });
});

describe.skipIf(!haveTools || !helvetica)("/ActualText", { timeout: 60_000 }, () => {
  // text, faces after Helvetica's, whether some run carries /ActualText
  it.for([
    ["Łukasz Żółć", [], false],
    ["Καλημέρα", ["Noto Sans"], false],
    ["मैंने किताब पढ़ी", ["Noto Sans Devanagari"], true],
    ["office ﬁle", ["Noto Sans"], true],
    ["e\u0301te\u0301", ["Noto Sans"], true],
  ] as [string, string[], boolean][])("%s: %s", async ([text, families, actual], ctx) => {
    const fallbacks = families.map(faceOf);
    if (fallbacks.some((f) => !f)) return ctx.skip();
    const { path } = await save(
      [textItem(text)],
      new HbFontHost([helvetica!, ...(fallbacks as FaceFile[])]),
    );
    expect(uncompressed(path).includes("/ActualText")).toBe(actual);
    expect(words(run("pdftotext", "-enc", "UTF-8", path, "-"))).toEqual(words(text));
  });
});

/** The first word's box from pdftotext -bbox. */
function firstWordBox(path: string): { xMin: number; yMin: number; xMax: number; yMax: number } {
  const m = /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">/.exec(
    run("pdftotext", "-bbox", path, "-"),
  );
  if (!m) throw new Error("no word found");
  const [xMin, yMin, xMax, yMax] = m.slice(1).map(Number) as [number, number, number, number];
  return { xMin, yMin, xMax, yMax };
}

describe.skipIf(!haveTools || !helvetica)("placement", { timeout: 60_000 }, () => {
  it.for([0, 90, 180, 270])(
    "a shaped word lands where the standard path puts the same word, page turned %i°",
    async (rotate) => {
      const doc = await PDFDocument.create();
      doc.addPage([595, 842]).setRotation({ type: "degrees", angle: rotate } as never);
      const source = await doc.save();
      const host = new HbFontHost([helvetica!]);
      const turned = rotate % 180 !== 0;
      const layer = turned ? { layerWidth: 842, layerHeight: 595 } : {};
      const boxes = [];
      // Z and Ż have the same advance; only the second one needs the embedded face.
      for (const text of ["Zebra", "Żebra"]) {
        const path = join(dir, `turned${rotate}-${text.length}${boxes.length}.pdf`);
        writeFileSync(
          path,
          await composeDocument(source, [{ ...textItem(text, 120), ...layer }], 1, { fonts: host }),
        );
        boxes.push(firstWordBox(path));
      }
      const [standard, shaped] = boxes as [
        ReturnType<typeof firstWordBox>,
        ReturnType<typeof firstWordBox>,
      ];
      // pdftotext reports boxes on the page as shown: the word runs along x.
      expect(Math.abs(shaped.xMin - standard.xMin)).toBeLessThan(0.5);
      expect(Math.abs(shaped.xMax - standard.xMax)).toBeLessThan(0.5);
      expect(
        Math.min(shaped.yMax, standard.yMax) - Math.max(shaped.yMin, standard.yMin),
      ).toBeGreaterThan(10);
    },
  );
});

/** A face's hhea ascender and descender, em (a single-face OpenType file). */
function hheaOf(file: string): { ascent: number; descent: number } {
  const b = readFileSync(file);
  const tables = new Map<string, number>();
  for (let i = 0; i < b.readUInt16BE(4); i++)
    tables.set(b.toString("latin1", 12 + 16 * i, 16 + 16 * i), b.readUInt32BE(20 + 16 * i));
  const upm = b.readUInt16BE(tables.get("head")! + 18);
  const hhea = tables.get("hhea")!;
  return { ascent: b.readInt16BE(hhea + 4) / upm, descent: b.readInt16BE(hhea + 6) / upm };
}

describe.skipIf(!haveTools)("a typed signature", { timeout: 60_000 }, () => {
  // family, name; the names are WinAnsi, Polish and Greek
  it.for([
    ["Z003", "Jan Novák"],
    ["Kaushan Script", "Łukasz Żółć"],
    ["Z003", "Γιώργος Παπαδόπουλος"],
  ] as [string, string][])(
    "in %s: %s is text in an embedded subset of that face",
    async ([family, name], ctx) => {
      const face = faceOf(family);
      if (!face) return ctx.skip();
      const host = new HbFontHost([face]);
      const asked: string[] = [];
      const faces = host.faces.bind(host);
      host.faces = (request) => {
        asked.push(request.family);
        return faces(request);
      };
      const { path } = await save([{ ...textItem(name), fontPt: 32, family }], host);

      expect(spawnSync("qpdf", ["--check", path]).status).toBe(0);
      expect(asked).toEqual([family]);
      expect(words(run("pdftotext", "-enc", "UTF-8", path, "-"))).toEqual(words(name));
      const rows = fonts(path);
      expect(rows.length).toBe(1);
      expect(rows[0]!.name.replace(/^[A-Z]{6}\+/, "")).toMatch(
        new RegExp(`^${family.replace(/\s/g, "")}`),
      );
      expect([rows[0]!.emb, rows[0]!.sub, rows[0]!.uni]).toEqual(["yes", "yes", "yes"]);
      // No picture stands in for it.
      expect(run("pdfimages", "-list", path).split("\n").slice(2).filter(Boolean)).toEqual([]);
      // Its baseline lies where the style sheet's 1.25 line puts it for this
      // face (half the leading above the hhea ascent), not where Helvetica's is.
      const { ascent, descent } = hheaOf(face.file);
      const depth = (1.25 - (ascent - descent)) / 2 + ascent;
      const tm = /1 0 0 1 ([\d.]+) ([\d.]+) Tm/.exec(uncompressed(path));
      expect(Number(tm?.[2])).toBeCloseTo(842 - (100 + 32 * depth), 2);
    },
  );
});
