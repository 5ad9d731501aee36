// Small forms made with pdf-lib's raw objects (never its form layer): fields
// whose widgets paint an opaque background, as real forms do, next to a link
// and a comment that must survive whatever happens to the fields.
import {
  PDFArray,
  PDFDict,
  PDFDocument,
  PDFName,
  PDFRef,
  PDFString,
  StandardFonts,
  degrees,
  rgb,
} from "pdf-lib";

export type Rect = [number, number, number, number];

export interface WidgetLayout {
  name: string;
  rect: Rect;
  /** Background colour painted by the appearance (and /MK /BG), 0..1. */
  bg: [number, number, number];
  /** Text the appearance writes in the field (Helvetica). */
  value?: string;
  /** /F, default Print (4). */
  flags?: number;
  /** "text" (default), "push" (a push button), "check" (a check box shown on). */
  kind?: "text" | "push" | "check";
  /** /MK /R: the appearance is turned (its /Matrix and swapped /BBox). */
  turn?: 0 | 90 | 180 | 270;
  /** Puts the /BBox away from the origin (a viewer still fits it to /Rect). */
  shiftedBox?: boolean;
  /** Doubles the /Matrix (a viewer still fits the box to /Rect). */
  doubled?: boolean;
  /** Puts the widget in a layer (optional content group) that is off. */
  layerOff?: boolean;
}

export interface FormLayout {
  width: number;
  height: number;
  rotate?: 0 | 90 | 180 | 270;
  widgets: WidgetLayout[];
  /** A link and a text comment in the page's lower-left corner. */
  withOthers?: boolean;
}

/** An appearance's /Matrix and /BBox for a widget turned by /MK /R, as the
 * widget's rectangle of `w` × `h` needs them. */
function turned(turn: number, w: number, h: number): { bbox: Rect; matrix: number[] } {
  switch (turn) {
    case 90:
      return { bbox: [0, 0, h, w], matrix: [0, 1, -1, 0, w, 0] };
    case 180:
      return { bbox: [0, 0, w, h], matrix: [-1, 0, 0, -1, w, h] };
    case 270:
      return { bbox: [0, 0, h, w], matrix: [0, -1, 1, 0, 0, h] };
    default:
      return { bbox: [0, 0, w, h], matrix: [1, 0, 0, 1, 0, 0] };
  }
}

export async function makeFormPdf(layout: FormLayout): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const ctx = doc.context;
  const page = doc.addPage([layout.width, layout.height]);
  if (layout.rotate) page.setRotation(degrees(layout.rotate));
  const font = await doc.embedFont(StandardFonts.Helvetica);
  page.drawText("Form", { x: 10, y: layout.height - 20, size: 12, font, color: rgb(0, 0, 0) });
  const fontRes = ctx.obj({ Font: { Helv: font.ref } });
  const fields: PDFRef[] = [];
  const annots: PDFRef[] = [];
  const layersOff: PDFRef[] = [];
  for (const w of layout.widgets) {
    const [x0, y0, x1, y1] = w.rect;
    const { bbox, matrix } = turned(w.turn ?? 0, x1 - x0, y1 - y0);
    const box: Rect = w.shiftedBox ? [bbox[0] + 7, bbox[1] + 3, bbox[2] + 7, bbox[3] + 3] : bbox;
    if (w.doubled) matrix.forEach((v, i) => (matrix[i] = 2 * v));
    const [bw, bh] = [box[2] - box[0], box[3] - box[1]];
    const ops = [
      `${w.bg.join(" ")} rg ${box[0]} ${box[1]} ${bw} ${bh} re f`,
      w.value
        ? `BT /Helv ${Math.min(12, bh * 0.6)} Tf 0 0 0 rg 1 0 0 1 ${box[0] + 2} ${box[1] + bh * 0.3} Tm (${w.value}) Tj ET`
        : "",
    ].join("\n");
    const appearance = (text: string) =>
      ctx.register(
        ctx.stream(text, {
          Type: "XObject",
          Subtype: "Form",
          BBox: box,
          Matrix: matrix,
          Resources: fontRes,
        }),
      );
    const kind = w.kind ?? "text";
    const widget: Parameters<typeof ctx.obj>[0] & Record<string, unknown> = {
      Type: "Annot",
      Subtype: "Widget",
      FT: kind === "text" ? "Tx" : "Btn",
      T: PDFString.of(w.name),
      Rect: w.rect,
      F: w.flags ?? 4,
      P: page.ref,
      MK: { BG: w.bg, ...(w.turn ? { R: w.turn } : {}) },
      DA: PDFString.of("/Helv 0 Tf 0 g"),
    };
    if (kind === "push") widget.Ff = 1 << 16;
    if (w.layerOff) {
      const group = ctx.register(ctx.obj({ Type: "OCG", Name: PDFString.of(`${w.name} layer`) }));
      layersOff.push(group);
      widget.OC = group;
    }
    if (kind === "check") {
      widget.V = PDFName.of("Yes");
      widget.AS = PDFName.of("Yes");
      widget.AP = { N: { Yes: appearance(ops), Off: appearance("1 1 1 rg 0 0 1 1 re f") } };
    } else {
      widget.AP = { N: appearance(ops) };
      if (w.value) widget.V = PDFString.of(w.value);
    }
    const ref = ctx.register(ctx.obj(widget));
    fields.push(ref);
    annots.push(ref);
  }
  if (layout.withOthers) {
    annots.push(
      ctx.register(
        ctx.obj({
          Type: "Annot",
          Subtype: "Link",
          Rect: [10, 10, 60, 30],
          Border: [0, 0, 0],
          A: { S: "URI", URI: PDFString.of("https://example.org/") },
        }),
      ),
      ctx.register(
        ctx.obj({
          Type: "Annot",
          Subtype: "Text",
          Rect: [70, 10, 90, 30],
          Contents: PDFString.of("A comment"),
          F: 4,
        }),
      ),
    );
  }
  page.node.set(PDFName.Annots, ctx.obj(annots));
  if (layersOff.length > 0) {
    doc.catalog.set(
      PDFName.of("OCProperties"),
      ctx.obj({ OCGs: layersOff, D: { OFF: layersOff, ON: [] } }),
    );
  }
  doc.catalog.set(
    PDFName.of("AcroForm"),
    ctx.register(ctx.obj({ Fields: fields, DR: fontRes, DA: PDFString.of("/Helv 0 Tf 0 g") })),
  );
  return doc.save({ useObjectStreams: false });
}

/** The page's annotations by subtype, and the form's field names, as the saved
 * file holds them. */
export async function formContents(bytes: Uint8Array) {
  const doc = await PDFDocument.load(bytes);
  const ctx = doc.context;
  const subtypes = doc.getPages().map((page) => {
    const annots = ctx.lookup(page.node.get(PDFName.Annots));
    if (!(annots instanceof PDFArray)) return [];
    return annots.asArray().map((a) => {
      const dict = ctx.lookup(a) as PDFDict;
      const t = dict.get(PDFName.of("T"));
      const sub = (dict.get(PDFName.of("Subtype")) as PDFName).decodeText();
      return t instanceof PDFString ? `${sub}:${t.decodeText()}` : sub;
    });
  });
  const form = ctx.lookup(doc.catalog.get(PDFName.of("AcroForm")));
  const fields =
    form instanceof PDFDict
      ? (ctx.lookup(form.get(PDFName.of("Fields"))) as PDFArray)
          .asArray()
          .map((f) => ((ctx.lookup(f) as PDFDict).get(PDFName.of("T")) as PDFString).decodeText())
      : null;
  return { annots: subtypes, fields };
}
