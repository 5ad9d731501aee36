// Fills real forms of the shared corpus (when it is there) in two scripts
// through the save's compose path, and reads the copies back with qpdf,
// poppler and mupdf: a clean check, the values stored, everyone else's values
// kept, the typed text inside its field, and the same ink in both renderers.
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { PDFDocument } from "pdf-lib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { composeDocument } from "../../page/src/output/compose";
import { locateWidgets, type FileWidget } from "../../page/src/output/fieldLocate";
import {
  FieldFlag,
  limitGraphemes,
  textBehaviour,
  type FieldEntry,
} from "../../page/src/core/formField";
import { qpdfCheck } from "../support/poppler";
import {
  boxDistance,
  inkBox,
  qpdfFields,
  qpdfText,
  renderMupdf,
  renderPoppler,
  squeezed,
  textInRect,
} from "./support/formCheck";
import { findFace, hasTool, HbFontHost } from "./support/hbFontHost";

// Beside the project; VELLORIA_CORPUS points elsewhere (a worktree sits deeper).
const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(__dirname, "../../../shared/corpus");
const forms = existsSync(CORPUS) ? readdirSync(CORPUS).filter((f) => /^form_.*\.pdf$/.test(f)) : [];
const tools = [
  "hb-shape",
  "hb-subset",
  "fc-match",
  "fc-query",
  "pdftotext",
  "pdftoppm",
  "qpdf",
  "mutool",
];
const helvetica = tools.every(hasTool) ? findFace("Helvetica", "Nimbus Sans") : null;
const cjk = helvetica ? findFace("Noto Sans CJK JP", "Noto Sans CJK JP") : null;

let dir = "";
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), "velloria-corpus-forms-"));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const SCRIPTS = [
  ["Polish", "Łódź Zażółć"],
  ["Japanese", "東京 山田"],
] as const;

/** Text fields one may type into: editable, not secret, big enough to read. */
function fillable(w: FileWidget): boolean {
  if (w.kind !== "text" || (w.ff & FieldFlag.ReadOnly) !== 0) return false;
  const t = textBehaviour(w.ff, w.maxLen);
  const [x1, y1, x2, y2] = w.rect;
  return !t.password && !t.fileSelect && !t.comb && x2 - x1 > 60 && y2 - y1 > 9 && w.maxLen === 0;
}

// An empty table would leave the file without a suite; say instead what is missing.
if (forms.length === 0 || !cjk) it.skip("needs the shared corpus and a CJK face", () => {});

describe.skipIf(forms.length === 0 || !cjk).each(forms)("%s", (file) => {
  describe.each(SCRIPTS)("filled in %s", (_, text) => {
    let source: Uint8Array;
    let chosen: FileWidget[] = [];
    let box: FileWidget | undefined;
    let path = "";
    let sourcePath = "";
    let crop = new Map<number, { x: number; y: number; height: number }>();

    beforeAll(async () => {
      sourcePath = join(CORPUS, file);
      source = new Uint8Array(await import("node:fs").then((fs) => fs.readFileSync(sourcePath)));
      const doc = await PDFDocument.load(source);
      const pages = doc.getPages();
      crop = new Map(pages.map((p, i) => [i, p.getCropBox()] as const));
      const { widgets } = locateWidgets(doc, pages);
      const seen = new Set<string>();
      chosen = widgets
        .filter((w) => {
          if (!fillable(w) || seen.has(w.name)) return false;
          seen.add(w.name);
          return true;
        })
        .slice(0, 3);
      box = widgets.find((w) => w.kind === "checkbox" && w.onState && !(w.ff & FieldFlag.ReadOnly));
      const entries: FieldEntry[] = chosen.map((w) => ({ name: w.name, value: text }));
      if (box) entries.push({ name: box.name, value: box.onState!.decodeText() });
      const out = await composeDocument(source, [], pages.length, {
        fonts: new HbFontHost([helvetica!, cjk!]),
        fields: entries,
      });
      path = join(dir, `${file}-${text.length}.pdf`);
      writeFileSync(path, out);
    }, 240_000);

    it("has fields to fill", () => {
      expect(chosen.length).toBeGreaterThan(0);
    });

    it("passes qpdf's check as cleanly as the original", () => {
      const before = qpdfCheck(sourcePath);
      const after = qpdfCheck(path);
      expect(after.code).toBe(before.code === 3 ? 3 : 0);
      if (before.code === 0) expect(after.output).not.toMatch(/WARNING/);
    });

    it("stores the new values and keeps everyone else's", () => {
      const before = qpdfFields(sourcePath);
      const after = qpdfFields(path);
      const filled = new Set(chosen.map((w) => w.name));
      for (const w of chosen) expect(qpdfText(after.get(w.name)![0]!.value)).toBe(text);
      if (box) {
        const widgets = after.get(box.name)!;
        expect(widgets[0]!.value).toBe(`/${box.onState!.decodeText()}`);
      }
      for (const [name, list] of before) {
        if (filled.has(name) || name === box?.name) continue;
        expect(after.get(name)?.[0]?.value, name).toEqual(list[0]!.value);
      }
    });

    /** A widget's rectangle relative to its page's crop box. */
    const local = (w: FileWidget) => {
      const c = crop.get(w.pageIndex)!;
      const [x1, y1, x2, y2] = w.rect;
      return { rect: [x1 - c.x, y1 - c.y, x2 - c.x, y2 - c.y], height: c.height };
    };

    it("shows each typed value inside its field", () => {
      for (const w of chosen) {
        const { rect, height } = local(w);
        const read = textInRect(path, rect, height, w.pageIndex + 1);
        expect(squeezed(read), w.name).toContain(squeezed(limitGraphemes(text, 99)));
      }
    });

    it("draws each filled field alike in poppler and mupdf", () => {
      const pagesUsed = new Set(chosen.map((w) => w.pageIndex));
      for (const pageIndex of pagesUsed) {
        const poppler = renderPoppler(path, pageIndex + 1);
        const mupdf = renderMupdf(path, pageIndex + 1);
        for (const w of chosen.filter((x) => x.pageIndex === pageIndex)) {
          const { rect, height } = local(w);
          const a = inkBox(poppler, rect, height);
          const b = inkBox(mupdf, rect, height);
          expect(a, w.name).not.toBeNull();
          expect(boxDistance(a, b), `${w.name}: ${JSON.stringify([a, b])}`).toBeLessThanOrEqual(2);
        }
      }
    });
  });
});
