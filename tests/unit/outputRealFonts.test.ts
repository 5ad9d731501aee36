// Saves text items in many scripts with real installed faces, shaped and
// subset by HarfBuzz's tools, and reads the files back with poppler and qpdf.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument } from "pdf-lib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { composeDocument } from "../../page/src/output/compose";
import type { TextSnapshot } from "../../page/src/output/snapshot";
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
    layerWidth: 595,
    layerHeight: 842,
    left: 50,
    top,
    fontPx: 16,
    color,
    text,
  };
}

let saved = 0;
async function save(items: TextSnapshot[], host: HbFontHost) {
  const bytes = await composeDocument(blank, items, 1, host);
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
