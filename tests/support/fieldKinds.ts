// A small form with one field of every kind the screen fills, made with
// pdf-lib's raw objects (never its form layer): text (single line, right
// aligned, multi-line, password, comb with MaxLen, read-only, hidden), a check
// box, a radio group of two, a combo box, an editable combo, a multi-select
// list box; and a second page holding another widget of the text field
// "name" (same-name widgets share a value) and one more field, "town", a kid
// of the field "address".
import { PDFDict, PDFDocument, PDFName, PDFString, StandardFonts, type PDFRef } from "pdf-lib";

export type Rect = [number, number, number, number];

const FF = {
  readOnly: 1 << 0,
  multiline: 1 << 12,
  password: 1 << 13,
  noToggleToOff: 1 << 14,
  radio: 1 << 15,
  combo: 1 << 17,
  edit: 1 << 18,
  multiSelect: 1 << 21,
  comb: 1 << 24,
};

export interface KindLayout {
  name: string;
  page: 0 | 1;
  rect: Rect;
  ft: "Tx" | "Btn" | "Ch";
  ff?: number;
  extra?: Record<string, unknown>;
  /** Button on-states, one per widget (radio kids). */
  states?: { rect: Rect; on: string }[];
  hidden?: boolean;
  tooltip?: string;
  /** The partial name of a field above it (its full name is then
   * "parent.name"). */
  parent?: string;
  /** The parent's /TU (a viewer that reads the widget's own misses it). */
  parentTooltip?: string;
}

export const KINDS: KindLayout[] = [
  { name: "name", page: 0, rect: [40, 700, 300, 720], ft: "Tx" },
  {
    name: "amount",
    page: 0,
    rect: [320, 700, 460, 720],
    ft: "Tx",
    extra: { Q: 2 },
    tooltip: "Amount due",
  },
  { name: "notes", page: 0, rect: [40, 600, 300, 680], ft: "Tx", ff: FF.multiline },
  { name: "pin", page: 0, rect: [320, 650, 460, 670], ft: "Tx", ff: FF.password },
  {
    name: "code",
    page: 0,
    rect: [320, 610, 460, 630],
    ft: "Tx",
    ff: FF.comb,
    extra: { MaxLen: 4 },
  },
  {
    name: "fixed",
    page: 0,
    rect: [40, 560, 300, 580],
    ft: "Tx",
    ff: FF.readOnly,
    extra: { V: "As printed" },
  },
  { name: "secret", page: 0, rect: [320, 560, 460, 580], ft: "Tx", hidden: true },
  { name: "agree", page: 0, rect: [40, 520, 56, 536], ft: "Btn", states: [] },
  {
    name: "colour",
    page: 0,
    rect: [0, 0, 0, 0],
    ft: "Btn",
    ff: FF.radio | FF.noToggleToOff,
    states: [
      { rect: [100, 520, 116, 536], on: "Red" },
      { rect: [140, 520, 156, 536], on: "Blue" },
    ],
  },
  {
    name: "country",
    page: 0,
    rect: [40, 470, 200, 490],
    ft: "Ch",
    ff: FF.combo,
    extra: {
      Opt: [
        ["fr", "France"],
        ["pl", "Polska"],
      ],
    },
  },
  {
    name: "city",
    page: 0,
    rect: [220, 470, 400, 490],
    ft: "Ch",
    ff: FF.combo | FF.edit,
    extra: { Opt: ["Paris", "Kraków"] },
  },
  {
    name: "pets",
    page: 0,
    rect: [40, 380, 200, 450],
    ft: "Ch",
    ff: FF.multiSelect,
    extra: { Opt: ["Cat", "Dog", "Fish"] },
  },
  {
    name: "town",
    page: 1,
    rect: [40, 600, 300, 620],
    ft: "Tx",
    parent: "address",
    parentTooltip: "Town of residence",
  },
];

/** Widgets of "name" on page 2 too (one field, two widgets). */
export const NAME_ON_PAGE_2: Rect = [40, 700, 300, 720];

function box(doc: PDFDocument, w: number, h: number, ops: string, res?: PDFRef): PDFRef {
  return doc.context.register(
    doc.context.stream(ops, {
      Type: "XObject",
      Subtype: "Form",
      BBox: [0, 0, w, h],
      ...(res ? { Resources: { Font: { Helv: res } } } : {}),
    }),
  );
}

/** The form, two US Letter pages. */
export async function makeKindsPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const ctx = doc.context;
  const pages = [doc.addPage([612, 792]), doc.addPage([612, 792])];
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const annots: PDFRef[][] = [[], []];
  const fields: PDFRef[] = [];
  const widgetOf = (kind: KindLayout, rect: Rect, page: 0 | 1, extra: Record<string, unknown>) => {
    const [x0, y0, x1, y1] = rect;
    const bg = box(doc, x1 - x0, y1 - y0, `0.93 0.95 1 rg 0 0 ${x1 - x0} ${y1 - y0} re f`);
    return ctx.obj({
      Type: "Annot",
      Subtype: "Widget",
      Rect: rect,
      F: kind.hidden ? 2 : 4,
      P: pages[page]!.ref,
      AP: { N: bg },
      ...extra,
    });
  };
  for (const kind of KINDS) {
    const common: Record<string, any> = {
      FT: kind.ft,
      T: PDFString.of(kind.name),
      Ff: kind.ff ?? 0,
      DA: PDFString.of("/Helv 0 Tf 0 0 0.6 rg"),
      ...(kind.tooltip ? { TU: PDFString.of(kind.tooltip) } : {}),
    };
    for (const [k, v] of Object.entries(kind.extra ?? {})) {
      if (k === "V") common.V = PDFString.of(v as string);
      else if (k === "Opt")
        common.Opt = ctx.obj(
          (v as (string | string[])[]).map((o) =>
            typeof o === "string" ? PDFString.of(o) : o.map((x) => PDFString.of(x)),
          ),
        );
      else common[k] = v;
    }
    if (kind.ft === "Btn") {
      const kids = kind.states!.length > 0 ? kind.states! : [{ rect: kind.rect, on: "Yes" }];
      const kidRefs = kids.map(({ rect, on }) => {
        const [w, h] = [rect[2] - rect[0], rect[3] - rect[1]];
        const onAp = box(doc, w, h, `0 0 0 rg 3 3 ${w - 6} ${h - 6} re f`);
        const offAp = box(doc, w, h, `0.9 0.9 0.9 rg 0 0 ${w} ${h} re f`);
        const ap = ctx.obj({});
        ap.set(PDFName.of(on), onAp);
        ap.set(PDFName.of("Off"), offAp);
        return { rect, ap, on };
      });
      if (kids.length === 1 && kind.states!.length === 0) {
        const k = kidRefs[0]!;
        const ref = ctx.register(
          widgetOf(kind, k.rect, kind.page, {
            ...common,
            AS: PDFName.of("Off"),
            V: PDFName.of("Off"),
          }),
        );
        ctx.lookup(ref, PDFDict).set(PDFName.of("AP"), ctx.obj({ N: k.ap }));
        annots[kind.page]!.push(ref);
        fields.push(ref);
        continue;
      }
      const parent = ctx.register(ctx.obj({ ...common, V: PDFName.of("Off") }));
      const refs = kidRefs.map((k) => {
        const ref = ctx.register(
          widgetOf(kind, k.rect, kind.page, { Parent: parent, AS: PDFName.of("Off") }),
        );
        ctx.lookup(ref, PDFDict).set(PDFName.of("AP"), ctx.obj({ N: k.ap }));
        annots[kind.page]!.push(ref);
        return ref;
      });
      ctx.lookup(parent, PDFDict).set(PDFName.of("Kids"), ctx.obj(refs));
      fields.push(parent);
      continue;
    }
    if (kind.name === "name") {
      const parent = ctx.register(ctx.obj(common as Parameters<typeof ctx.obj>[0] & object));
      const kids = [
        ctx.register(widgetOf(kind, kind.rect, 0, { Parent: parent })),
        ctx.register(widgetOf(kind, NAME_ON_PAGE_2, 1, { Parent: parent })),
      ];
      annots[0]!.push(kids[0]!);
      annots[1]!.push(kids[1]!);
      ctx.lookup(parent, PDFDict).set(PDFName.of("Kids"), ctx.obj(kids));
      fields.push(parent);
      continue;
    }
    const ref = ctx.register(widgetOf(kind, kind.rect, kind.page, common));
    annots[kind.page]!.push(ref);
    if (kind.parent) {
      const parent = ctx.register(
        ctx.obj({
          T: PDFString.of(kind.parent),
          Kids: [ref],
          ...(kind.parentTooltip ? { TU: PDFString.of(kind.parentTooltip) } : {}),
        }),
      );
      ctx.lookup(ref, PDFDict).set(PDFName.of("Parent"), parent);
      fields.push(parent);
    } else fields.push(ref);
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
