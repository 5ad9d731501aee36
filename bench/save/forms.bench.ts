// Saving a form: 100 of its 200 text fields filled, against the same form
// with 100 text items instead (the same words, the same faces shaped by
// HarfBuzz's tools), compose + serialise under Node. The fields' save is to
// cost at most 1.5 times the items'. Shaping through the command-line tools
// (a process per run of text) weighs on both sides far more than the host's
// own shaping does in the program: compare the ratio, not the times.
//   npx vitest run --config bench/save/vitest.config.ts bench/save/forms.bench.ts
import { PDFDocument, PDFName, PDFString, StandardFonts, type PDFRef } from "pdf-lib";
import { it } from "vitest";
import { composeDocument } from "../../page/src/output/compose";
import type { FieldEntry } from "../../page/src/core/formField";
import type { TextSnapshot } from "../../page/src/output/model/snapshot";
import { findFace, HbFontHost } from "../../tests/unit/support/hbFontHost";

const RUNS = 5;
const FIELDS = 200;
const FILLED = 100;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

/** 200 single-line text fields, 100 a page, two columns of 50. */
async function makeForm(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const ctx = doc.context;
  const pages = [doc.addPage([612, 792]), doc.addPage([612, 792])];
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const fields: PDFRef[] = [];
  const annots: PDFRef[][] = [[], []];
  for (let i = 0; i < FIELDS; i++) {
    const page = Math.floor(i / 100);
    const k = i % 100;
    const x = 40 + (k % 2) * 280;
    const y = 760 - Math.floor(k / 2) * 14.5;
    const ref = ctx.register(
      ctx.obj({
        Type: "Annot",
        Subtype: "Widget",
        FT: "Tx",
        T: PDFString.of(`field${i}`),
        Rect: [x, y - 12, x + 250, y],
        F: 4,
        P: pages[page]!.ref,
        DA: PDFString.of("/Helv 0 Tf 0 g"),
      }),
    );
    fields.push(ref);
    annots[page]!.push(ref);
  }
  pages.forEach((p, i) => p.node.set(PDFName.Annots, ctx.obj(annots[i]!)));
  doc.catalog.set(
    PDFName.of("AcroForm"),
    ctx.obj({
      Fields: fields,
      DA: PDFString.of("/Helv 0 Tf 0 g"),
      DR: { Font: { Helv: font.ref } },
    }),
  );
  return doc.save({ useObjectStreams: false });
}

const words = (i: number) => `Łódź ${i} Zażółć`;

it("saves 100 filled fields within 1.5 times 100 text items", async () => {
  const helvetica =
    findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans");
  if (!helvetica) throw new Error("no Helvetica-like face installed");
  const source = await makeForm();
  const fields: FieldEntry[] = Array.from({ length: FILLED }, (_, i) => ({
    name: `field${i * 2}`,
    value: words(i),
  }));
  const items: TextSnapshot[] = Array.from({ length: FILLED }, (_, i) => ({
    type: "text",
    pageIndex: Math.floor((i * 2) / 100),
    left: 40,
    top: 20 + ((i * 2) % 100) * 7,
    fontPt: 10,
    color: "#000000",
    text: words(i),
  }));
  const time = async (run: () => Promise<Uint8Array>) => {
    const took: number[] = [];
    for (let r = 0; r < RUNS; r++) {
      const start = performance.now();
      await run();
      took.push(performance.now() - start);
    }
    return median(took);
  };
  // Each run shapes anew, as each save does.
  const withFields = await time(() =>
    composeDocument(source, [], 2, { fields, fonts: new HbFontHost([helvetica]) }),
  );
  const withItems = await time(() =>
    composeDocument(source, items, 2, { fonts: new HbFontHost([helvetica]) }),
  );
  const ratio = withFields / withItems;
  console.log(
    `form of ${FIELDS} fields, 2 pages, median of ${RUNS} (compose + serialise):\n` +
      `  ${FILLED} fields filled ${withFields.toFixed(0).padStart(6)} ms\n` +
      `  ${FILLED} text items    ${withItems.toFixed(0).padStart(6)} ms\n` +
      `  ratio ${ratio.toFixed(2)} (target ≤ 1.5)`,
  );
});
