// A form for the benchmarks: many text fields on two pages.
import { PDFDocument, PDFName, PDFString, StandardFonts, type PDFRef } from "pdf-lib";

export const FIELDS = 200;

/** 200 single-line text fields, 100 a page, two columns of 50, each
 * painting a light background as real forms do; `withFields` false gives
 * the same two pages without them. */
export async function makeFieldsForm(withFields = true): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const ctx = doc.context;
  const pages = [doc.addPage([612, 792]), doc.addPage([612, 792])];
  const font = await doc.embedFont(StandardFonts.Helvetica);
  pages.forEach((p, i) =>
    p.drawText(`Application form, page ${i + 1}`, { x: 40, y: 775, size: 12, font }),
  );
  const fields: PDFRef[] = [];
  const annots: PDFRef[][] = [[], []];
  const background = ctx.register(
    ctx.stream("0.9 0.93 1 rg 0 0 250 12 re f", {
      Type: "XObject",
      Subtype: "Form",
      BBox: [0, 0, 250, 12],
    }),
  );
  for (let i = 0; i < (withFields ? FIELDS : 0); i++) {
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
        AP: { N: background },
      }),
    );
    fields.push(ref);
    annots[page]!.push(ref);
  }
  if (withFields) {
    pages.forEach((p, i) => p.node.set(PDFName.Annots, ctx.obj(annots[i]!)));
    doc.catalog.set(
      PDFName.of("AcroForm"),
      ctx.obj({
        Fields: fields,
        DA: PDFString.of("/Helv 0 Tf 0 g"),
        DR: { Font: { Helv: font.ref } },
      }),
    );
  }
  return doc.save({ useObjectStreams: false });
}
