// Small forms built with pdf-lib's raw objects: one field per kind and flag,
// laid out down one page, with the traits real forms have (inherited
// attributes, kids without /T, a turned widget, NeedAppearances, XFA).
import {
  PDFArray,
  PDFDict,
  PDFDocument,
  PDFHexString,
  PDFName,
  PDFString,
  type PDFRef,
} from "pdf-lib";

export interface FixtureField {
  /** Fully qualified name. */
  name: string;
  rect: [number, number, number, number];
}

export interface FixtureOptions {
  needAppearances?: boolean;
  xfa?: boolean;
}

function hex(text: string): PDFHexString {
  let h = "FEFF";
  for (let i = 0; i < text.length; i++) h += text.charCodeAt(i).toString(16).padStart(4, "0");
  return PDFHexString.of(h);
}

/** The form and the rectangle of each of its fields (first widget). */
export async function buildForm(
  options: FixtureOptions = {},
): Promise<{ bytes: Uint8Array; fields: Map<string, FixtureField> }> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([420, 700]);
  const ctx = doc.context;
  const helv = ctx.register(
    ctx.obj({ Type: "Font", Subtype: "Type1", BaseFont: "Helvetica", Encoding: "WinAnsiEncoding" }),
  );
  const zadb = ctx.register(ctx.obj({ Type: "Font", Subtype: "Type1", BaseFont: "ZapfDingbats" }));
  const annots: PDFRef[] = [];
  const fields: PDFRef[] = [];
  const out = new Map<string, FixtureField>();
  const pageRef = page.ref;

  const widget = (extra: Record<string, unknown>, rect: number[]) =>
    ctx.obj({ Type: "Annot", Subtype: "Widget", Rect: rect, P: pageRef, F: 4, ...extra });
  const register = (dict: PDFDict, top: boolean, name?: string, rect?: number[]) => {
    const ref = ctx.register(dict);
    annots.push(ref);
    if (top) fields.push(ref);
    if (name && rect) out.set(name, { name, rect: rect as FixtureField["rect"] });
    return ref;
  };
  const mk = { BG: [1, 1, 0.85], BC: [0.2, 0.2, 0.2] };

  const text = (name: string, rect: number[], extra: Record<string, unknown> = {}) =>
    register(
      widget({ FT: "Tx", T: PDFString.of(name), MK: mk, BS: { W: 1 }, ...extra }, rect),
      true,
      name,
      rect,
    );
  text("name", [20, 640, 300, 662], { DA: PDFString.of("/Helv 0 Tf 0 g") });
  text("notes", [20, 560, 300, 630], { DA: PDFString.of("/Helv 10 Tf 0 0 1 rg"), Ff: 1 << 12 });
  text("code", [20, 520, 200, 545], {
    DA: PDFString.of("/Helv 12 Tf 0 g"),
    Ff: 1 << 24,
    MaxLen: 6,
    Q: 1,
  });
  text("pin", [220, 520, 400, 545], { DA: PDFString.of("/Helv 12 Tf 0 g"), Ff: 1 << 13 });
  text("amount", [20, 480, 200, 505], { DA: PDFString.of("/Helv 12 Tf 0 g"), Q: 2 });
  text("turned", [340, 300, 370, 460], {
    DA: PDFString.of("/Helv 12 Tf 0 g"),
    MK: { ...mk, R: 90 },
  });
  // Filled by someone else, no appearance of its own.
  text("kept", [220, 480, 320, 505], { DA: PDFString.of("/Helv 12 Tf 0 g"), V: hex("Zoë") });

  // A field with a kid field whose widget carries no /T: "person.last".
  const personRef = ctx.nextRef();
  const lastRef = ctx.nextRef();
  const lastRect = [20, 440, 300, 465];
  ctx.assign(
    lastRef,
    widget(
      { FT: "Tx", T: PDFString.of("last"), Parent: personRef, DA: PDFString.of("/Helv 0 Tf 0 g") },
      lastRect,
    ),
  );
  ctx.assign(personRef, ctx.obj({ T: PDFString.of("person"), Kids: [lastRef] }));
  annots.push(lastRef);
  fields.push(personRef);
  out.set("person.last", { name: "person.last", rect: lastRect as FixtureField["rect"] });

  // Check box and radios with their own on/off looks.
  const state = (ops: string) =>
    ctx.register(ctx.stream(ops, { Type: "XObject", Subtype: "Form", BBox: [0, 0, 14, 14] }));
  const onLook = () => state("0 g 2 2 10 10 re f");
  const offLook = () => state("");
  const agreeRect = [20, 400, 34, 414];
  register(
    widget(
      {
        FT: "Btn",
        T: PDFString.of("agree"),
        DA: PDFString.of("/ZaDb 0 Tf 0 g"),
        V: PDFName.of("Off"),
        AS: PDFName.of("Off"),
        AP: { N: { Yes: onLook(), Off: offLook() } },
      },
      agreeRect,
    ),
    true,
    "agree",
    agreeRect,
  );
  // A check box that leaves its looks to the viewer, ticked, with a cross.
  const tickedRect = [140, 400, 154, 414];
  register(
    widget(
      {
        FT: "Btn",
        T: PDFString.of("ticked"),
        DA: PDFString.of("/ZaDb 0 Tf 0 g"),
        V: PDFName.of("Yes"),
        MK: { ...mk, CA: PDFString.of("8") },
      },
      tickedRect,
    ),
    true,
    "ticked",
    tickedRect,
  );
  const groupRef = ctx.nextRef();
  const kids = ["A", "B"].map((on, i) => {
    const rect = [60 + i * 40, 400, 74 + i * 40, 414];
    const ref = ctx.register(
      widget(
        {
          Parent: groupRef,
          AS: PDFName.of("Off"),
          AP: { N: { [on]: onLook(), Off: offLook() } },
        },
        rect,
      ),
    );
    annots.push(ref);
    return { ref, rect };
  });
  ctx.assign(
    groupRef,
    ctx.obj({
      FT: "Btn",
      T: PDFString.of("choice"),
      Ff: (1 << 15) | (1 << 14),
      V: PDFName.of("Off"),
      DA: PDFString.of("/ZaDb 0 Tf 0 g"),
      Kids: kids.map((k) => k.ref),
    }),
  );
  fields.push(groupRef);
  out.set("choice", { name: "choice", rect: kids[1]!.rect as FixtureField["rect"] });

  const comboRect = [20, 360, 200, 385];
  register(
    widget(
      {
        FT: "Ch",
        T: PDFString.of("country"),
        Ff: 1 << 17,
        DA: PDFString.of("/Helv 12 Tf 0 g"),
        MK: mk,
        Opt: [
          [PDFString.of("pl"), hex("Polska")],
          [PDFString.of("jp"), hex("日本")],
        ],
      },
      comboRect,
    ),
    true,
    "country",
    comboRect,
  );
  const listRect = [20, 260, 200, 345];
  register(
    widget(
      {
        FT: "Ch",
        T: PDFString.of("langs"),
        Ff: 1 << 21,
        DA: PDFString.of("/Helv 11 Tf 0 g"),
        MK: mk,
        Opt: [PDFString.of("English"), hex("Polski"), hex("日本語"), hex("العربية")],
      },
      listRect,
    ),
    true,
    "langs",
    listRect,
  );

  page.node.set(PDFName.of("Annots"), ctx.obj(annots));
  const acroForm = ctx.obj({
    Fields: fields,
    DA: PDFString.of("/Helv 0 Tf 0 g"),
    DR: { Font: { Helv: helv, ZaDb: zadb } },
  }) as PDFDict;
  if (options.needAppearances) acroForm.set(PDFName.of("NeedAppearances"), ctx.obj(true));
  if (options.xfa) {
    const xfa = ctx.register(ctx.stream("<xdp:xdp/>"));
    acroForm.set(PDFName.of("XFA"), ctx.obj([PDFString.of("datasets"), xfa]) as PDFArray);
  }
  doc.catalog.set(PDFName.of("AcroForm"), ctx.register(acroForm));
  return { bytes: await doc.save({ updateFieldAppearances: false }), fields: out };
}
