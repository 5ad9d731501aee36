// The form's plain model: kinds and flags, names and inheritance over a field
// tree, the /DA reading, value strings, Tab order, and the view's records of
// pdf.js's data, which must key each widget as the writer's own walk does.
import { PDFDocument } from "pdf-lib";
import * as pdfjs from "pdfjs-dist/legacy/build/pdf.mjs";
import { describe, expect, it } from "vitest";
import { faceRequest, parseDefaultAppearance } from "../../page/src/core/defaultAppearance";
import {
  FieldFlag,
  fieldKind,
  fullName,
  graphemeCount,
  inherited,
  limitGraphemes,
  ordinals,
  sameWidget,
  terminalField,
  textBehaviour,
  type FieldNode,
} from "../../page/src/core/formField";
import { tabOrder } from "../../page/src/core/formWidget";
import { pdfDocEncode, pdfTextBytes, pdfTextDecode } from "../../page/src/core/pdfTextString";
import { locateWidgets } from "../../page/src/output/fieldLocate";
import { widgetRecords } from "../../page/src/view/model/widgetRecords";
import { buildForm } from "./support/formFixture";

describe("field kinds", () => {
  it.each([
    ["Tx", 0, "text"],
    ["Btn", 0, "checkbox"],
    ["Btn", FieldFlag.Radio, "radio"],
    ["Btn", FieldFlag.Radio | FieldFlag.RadiosInUnison, "radio"],
    ["Btn", FieldFlag.Pushbutton | FieldFlag.Radio, "push"],
    ["Ch", FieldFlag.Combo | FieldFlag.Edit, "combo"],
    ["Ch", FieldFlag.MultiSelect, "list"],
    ["Sig", 0, "signature"],
    ["Xx", 0, null],
    [undefined, 0, null],
  ] as const)("%s with flags %i is %s", (ft, ff, kind) => {
    expect(fieldKind(ft, ff)).toBe(kind);
  });

  it.each([
    [FieldFlag.Comb, 6, true],
    [FieldFlag.Comb, 0, false],
    [FieldFlag.Comb | FieldFlag.Multiline, 6, false],
    [FieldFlag.Comb | FieldFlag.Password, 6, false],
    [FieldFlag.Comb | FieldFlag.FileSelect, 6, false],
  ])("comb with flags %i and MaxLen %i: %s", (ff, maxLen, comb) => {
    expect(textBehaviour(ff, maxLen).comb).toBe(comb);
  });
});

/** A field tree of plain objects, as a test writes it. */
type Node = { own: Record<string, unknown>; parent?: Node };
const tree: FieldNode<Node> = { own: (n, k) => n.own[k], parent: (n) => n.parent ?? null };

describe("names and inheritance", () => {
  const root: Node = { own: { T: "form", FT: "Tx", DA: "/Helv 0 Tf 0 g", Ff: 4096 } };
  const group: Node = { own: { T: "person", Q: 2 }, parent: root };
  const withT: Node = { own: { T: "last", MaxLen: 9 }, parent: group };
  const kid: Node = { own: { Subtype: "Widget" }, parent: withT };
  const orphan: Node = { own: { Subtype: "Widget" } };
  const a: Node = { own: { T: "a" } };
  const b: Node = { own: { T: "b" }, parent: a };
  a.parent = b; // a /Parent cycle

  it.each([
    ["a widget without /T under named fields", kid, "form.person.last"],
    ["a field", group, "form.person"],
    ["an orphan widget", orphan, ""],
    ["a /Parent cycle (ends at the repeat)", b, "a.b"],
  ])("%s", (_, node, name) => {
    expect(fullName(tree, node)).toBe(name);
  });

  it("takes attributes from the nearest ancestor that has them", () => {
    expect(inherited(tree, kid, "MaxLen")).toBe(9);
    expect(inherited(tree, kid, "Q")).toBe(2);
    expect(inherited(tree, kid, "DA")).toBe("/Helv 0 Tf 0 g");
    expect(inherited(tree, kid, "V")).toBeUndefined();
    expect(inherited(tree, b, "Nothing")).toBeUndefined();
  });

  it("puts the value on the nearest field with a name", () => {
    expect(terminalField(tree, kid)).toBe(withT);
    expect(terminalField(tree, orphan)).toBe(orphan);
  });

  it("numbers same-name widgets in page order and matches them by key", () => {
    expect(ordinals(["x", "y", "x", "x", "y"])).toEqual([0, 0, 1, 2, 1]);
    const key = {
      name: "x",
      pageIndex: 0,
      ordinal: 1,
      rect: [1, 2, 3, 4] as [number, number, number, number],
    };
    expect(sameWidget(key, { ...key, rect: [1.004, 2, 3, 4] })).toBe(true);
    expect(sameWidget(key, { ...key, rect: [1.5, 2, 3, 4] })).toBe(false);
    expect(sameWidget(key, { ...key, ordinal: 0 })).toBe(false);
  });

  it.each([
    ["plain", "abc", 3],
    ["decomposed é", "e\u0301te\u0301", 3],
    ["an emoji ZWJ sequence", "👩‍👩‍👧x", 2],
    ["a CJK extension B character", "𠀋", 1],
  ])("counts MaxLen in grapheme clusters: %s", (_, text, n) => {
    expect(graphemeCount(text)).toBe(n);
    expect(limitGraphemes(text + "zz", n)).toBe(text);
  });
});

describe("the default appearance", () => {
  it.each([
    ["/Helv 0 Tf 0 g", "Helv", 0, [0, 0, 0]],
    ["0 g /Helv 10 Tf", "Helv", 10, [0, 0, 0]],
    ["/Helv 10 Tf 0 0 1 rg", "Helv", 10, [0, 0, 1]],
    ["/HelveticaNeueLTStd-Bd 8.00 Tf 0.000 0 0 rg", "HelveticaNeueLTStd-Bd", 8, [0, 0, 0]],
    ["/ZaDb 5.6 Tf 0 g /ZaDb 5.6 Tf 0 g", "ZaDb", 5.6, [0, 0, 0]],
    ["0 1 0 0 k /Cour 9 Tf", "Cour", 9, [1, 0, 1]],
    ["0.5 g", null, 0, [0.5, 0.5, 0.5]],
    ["/dummy__noop 0 Tf", "dummy__noop", 0, [0, 0, 0]],
    ["/F#20A 12 Tf (junk) [1 2] 1 rg 0.2 g", "F A", 12, [0.2, 0.2, 0.2]],
    ["Tf 12 /X rg", null, 0, [0, 0, 0]],
    ["", null, 0, [0, 0, 0]],
  ] as const)("%j", (da, font, size, color) => {
    expect(parseDefaultAppearance(da)).toEqual({ font, size, color });
  });

  it.each([
    ["Helv", "Helvetica", false],
    ["HeBo", "Helvetica", true],
    ["HelveticaNeueLTStd-Bd", "Helvetica", true],
    ["ABCDEF+Arial,Bold", "Helvetica", true],
    ["Cour", "Courier", false],
    ["CourierNew", "Courier", false],
    ["TiRo", "Times", false],
    ["KozMinPr6N-Regular", "Noto Serif CJK JP", false],
    ["F3", "Helvetica", false],
    [null, "Helvetica", false],
  ])("%s asks for %s (bold %s)", (font, family, bold) => {
    expect(faceRequest(font)).toMatchObject({ family, bold });
  });
});

describe("value strings", () => {
  it.each([
    ["ASCII", "Anna", [0x41, 0x6e, 0x6e, 0x61]],
    ["Latin-1", "Zoë", [0x5a, 0x6f, 0xeb]],
    ["PDFDocEncoding's own codes (Ł, €)", "Ł€", [0x95, 0xa0]],
    ["outside it: UTF-16BE with a BOM", "ź", [0xfe, 0xff, 0x01, 0x7a]],
    ["Japanese", "東", [0xfe, 0xff, 0x67, 0x71]],
    ["text that would read as a BOM", "þÿ", [0xfe, 0xff, 0x00, 0xfe, 0x00, 0xff]],
  ])("%s", (_, text, bytes) => {
    expect([...pdfTextBytes(text)]).toEqual(bytes);
    expect(pdfTextDecode(pdfTextBytes(text))).toBe(text);
  });

  it("has no code for the characters PDFDocEncoding leaves undefined", () => {
    expect(pdfDocEncode("\u0001")).toBeNull();
    expect(pdfDocEncode("\u00ad")).toBeNull();
  });
});

describe("Tab order", () => {
  const r = (x: number, y: number, hidden = false) => ({
    rect: [x, y, x + 50, y + 20] as [number, number, number, number],
    hidden,
  });
  // Given in /Annots order: a row of two (the right one slightly lower), a
  // field below, a hidden one, a field in a second column at the top.
  const page = [r(200, 598), r(10, 600), r(10, 500), r(10, 550, true), r(300, 700)];
  it.each([
    ["R", [4, 1, 0, 2]],
    [null, [4, 1, 0, 2]],
    ["C", [1, 2, 0, 4]],
    ["S", [0, 1, 2, 4]],
  ] as const)("/Tabs %s", (tabs, order) => {
    expect(tabOrder(page, tabs)).toEqual(order);
  });
});

describe("the view's records of pdf.js's data", () => {
  it("key every widget as the writer's walk does, with the field's traits", async () => {
    const { bytes } = await buildForm({ needAppearances: true });
    const task = pdfjs.getDocument({ data: bytes.slice() });
    const doc = await task.promise;
    const annotations = await (await doc.getPage(1)).getAnnotations({ intent: "display" });
    await task.destroy();
    const records = widgetRecords(0, annotations);
    const copy = await PDFDocument.load(bytes);
    const file = locateWidgets(copy, copy.getPages()).widgets;
    expect(records).toHaveLength(file.length);
    records.forEach((rec, i) => expect(sameWidget(rec, file[i]!), rec.name).toBe(true));

    const byName = (name: string) => records.filter((w) => w.name === name);
    expect(byName("person.last")[0]).toMatchObject({
      kind: "text",
      appearance: { font: "Helv", size: 0 },
    });
    expect(byName("code")[0]).toMatchObject({ maxLen: 6, align: 1 });
    expect(byName("notes")[0]!.appearance.color).toEqual([0, 0, 1]);
    expect(byName("turned")[0]!.rotation).toBe(90);
    // The writer insets text by the border only where there is a border colour.
    expect(byName("name")[0]!.border).toBe(1);
    expect(byName("person.last")[0]!.border).toBe(0);
    expect(byName("kept")[0]!.value).toBe("Zoë");
    expect(byName("choice").map((w) => [w.kind, w.onState, w.ordinal])).toEqual([
      ["radio", "A", 0],
      ["radio", "B", 1],
    ]);
    expect(byName("country")[0]!.options).toEqual([
      { exportValue: "pl", displayValue: "Polska" },
      { exportValue: "jp", displayValue: "日本" },
    ]);
  });

  it("leave out what is not a usable widget", () => {
    const records = widgetRecords(2, [
      null,
      { subtype: "Link", rect: [0, 0, 1, 1] },
      { subtype: "Widget", fieldType: "Tx", rect: [0, 0, "x", 1] },
      { subtype: "Widget", fieldType: "Zz", rect: [0, 0, 1, 1] },
      { subtype: "Widget", fieldType: "Tx", rect: [5, 5, 1, 1], fieldName: "t", textAlignment: 7 },
    ]);
    expect(records).toEqual([
      expect.objectContaining({
        name: "t",
        pageIndex: 2,
        rect: [1, 1, 5, 5],
        align: 0,
        ordinal: 0,
      }),
    ]);
  });
});
