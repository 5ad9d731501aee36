// Form fields in a saved copy: a field an item covers is drawn beneath the
// item (the item shows in every viewer); "Flatten the form" draws them all.
// Read back with poppler, mupdf and qpdf.
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, PDFStream } from "pdf-lib";
import { describe, expect, it } from "vitest";
import { composeDocument, pageViewOfPage } from "../../page/src/output/compose";
import type { ItemSnapshot, TextSnapshot } from "../../page/src/output/model/snapshot";
import { formContents, makeFormPdf, type FormLayout, type Rect } from "../support/formFixture";
import { renderWithMupdf } from "../support/mupdf";
import { boxOfColour, qpdfCheck, renderPage, wordsOf, type Raster } from "../support/poppler";

const haveTools = ["pdftoppm", "pdftotext", "mutool", "qpdf"].every(
  (t) => spawnSync("which", [t]).status === 0,
);

const BLUE: [number, number, number] = [0.2, 0.4, 0.9];
const YELLOW: [number, number, number] = [0.9, 0.8, 0.2];

/** A box on the shown page, raster px at 72 dpi (= layer px here). */
interface Area {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

function count(r: Raster, area: Area, test: (rgb: number[]) => boolean): number {
  let n = 0;
  for (let y = Math.max(0, area.y0); y < Math.min(r.height, area.y1); y++) {
    for (let x = Math.max(0, area.x0); x < Math.min(r.width, area.x1); x++) {
      const i = (y * r.width + x) * 3;
      if (test([r.data[i]!, r.data[i + 1]!, r.data[i + 2]!])) n++;
    }
  }
  return n;
}
const ink = (rgb: number[]) => rgb.every((c) => c < 90);
const near = (want: number[]) => (rgb: number[]) =>
  rgb.every((c, i) => Math.abs(c - Math.round(want[i]! * 255)) <= 12);

/** Pixels that differ by more than `tolerance` in some channel, outside `skip`. */
function differing(a: Raster, b: Raster, tolerance: number, skip: Area[] = []): number {
  expect([a.width, a.height]).toEqual([b.width, b.height]);
  let n = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (skip.some((s) => x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1)) continue;
      const i = (y * a.width + x) * 3;
      for (let c = 0; c < 3; c++) {
        if (Math.abs(a.data[i + c]! - b.data[i + c]!) > tolerance) {
          n++;
          break;
        }
      }
    }
  }
  return n;
}

/** A text at (left, top) in page units (the PDF units of these unscaled pages). */
function textItem(left: number, top: number): TextSnapshot {
  return {
    type: "text",
    pageIndex: 0,
    left,
    top,
    fontPt: 16,
    color: "#000000",
    text: "Hello",
    width: 44,
    height: 20,
  };
}

/** A rectangle of an unturned page of height `h` as raster px. */
const shown = (h: number, [x0, y0, x1, y1]: Rect, grow = 0): Area => ({
  x0: Math.floor(x0) - grow,
  y0: Math.floor(h - y1) - grow,
  x1: Math.ceil(x1) + grow,
  y1: Math.ceil(h - y0) + grow,
});

const render = {
  poppler: (pdf: Uint8Array) => renderPage(pdf, 1, ["-r", "72"]),
  mupdf: (pdf: Uint8Array) => renderWithMupdf(pdf, 1, 72),
};

describe.skipIf(!haveTools)("an item over a form field", () => {
  const rule: FormLayout = {
    width: 300,
    height: 200,
    widgets: [
      { name: "covered", rect: [50, 100, 250, 130], bg: BLUE },
      { name: "free", rect: [50, 40, 250, 70], bg: YELLOW, value: "Kept" },
    ],
    withOthers: true,
  };
  // Over "covered": page units = PDF units on this unturned page.
  const item = textItem(60, 72);
  const itemArea: Area = { x0: 60, y0: 72, x1: 104, y1: 92 };

  it("shows in poppler and mupdf over the field's background; the other field stays fillable", async () => {
    const source = await makeFormPdf(rule);
    const saved = await composeDocument(source, [item], 1);

    for (const [viewer, draw] of Object.entries(render)) {
      const before = draw(source);
      const after = draw(saved);
      // Today's fault: the widget, painted over the content, hid the item.
      expect(count(after, itemArea, ink), viewer).toBeGreaterThan(30);
      // The field still looks as it did around the item, and nowhere else changed.
      expect(count(after, shown(200, [200, 100, 250, 130]), near(BLUE)), viewer).toBeGreaterThan(
        1000,
      );
      expect(differing(before, after, 8, [itemArea]), viewer).toBe(0);
    }
    expect(wordsOf(saved).map((w) => w.text)).toContain("Hello");
    expect(qpdfCheck(saved).code).toBe(0);
    expect(await formContents(saved)).toEqual({
      annots: [["Widget:free", "Link", "Text"]],
      fields: ["free"],
    });
  });

  it("leaves fields alone that no item covers, and a hidden field under an item", async () => {
    const source = await makeFormPdf({
      ...rule,
      widgets: [
        { ...rule.widgets[0]!, flags: 4 | 2 }, // hidden
        rule.widgets[1]!,
      ],
    });
    const saved = await composeDocument(source, [textItem(60, 160)], 1);
    expect(await formContents(saved)).toEqual({
      annots: [["Widget:covered", "Widget:free", "Link", "Text"]],
      fields: ["covered", "free"],
    });
  });

  it("removes the form once its last field is drawn", async () => {
    const source = await makeFormPdf({ width: 300, height: 200, widgets: [rule.widgets[0]!] });
    const saved = await composeDocument(source, [item], 1);
    expect(await formContents(saved)).toEqual({ annots: [[]], fields: null });
    expect(qpdfCheck(saved).code).toBe(0);
  });

  // The widget's appearance is turned (/MK /R), its box is off the origin,
  // and the page is turned: the field must look in the copy exactly as the
  // viewer drew the widget.
  it.each([0, 90, 180, 270] as const)(
    "draws a turned field on a page turned %i° where the viewer drew it",
    async (rotate) => {
      const source = await makeFormPdf({
        width: 300,
        height: 200,
        rotate,
        widgets: [
          {
            name: "up",
            rect: [100, 40, 130, 160],
            bg: BLUE,
            value: "Up",
            turn: 90,
            shiftedBox: true,
          },
          {
            name: "down",
            rect: [180, 40, 210, 160],
            bg: YELLOW,
            value: "Dn",
            turn: 270,
            doubled: true,
          },
        ],
      });
      // An item over "up" only, on the page as shown.
      const at = {
        0: [105, 60],
        90: [60, 105],
        180: [175, 120],
        270: [120, 175],
      }[rotate] as [number, number];
      const small: ItemSnapshot = {
        ...textItem(at[0], at[1]),
        text: "x",
        width: 10,
        height: 18,
      };
      const saved = await composeDocument(source, [small], 1);
      expect(await formContents(saved)).toEqual({ annots: [["Widget:down"]], fields: ["down"] });
      const area: Area = { x0: at[0], y0: at[1], x1: at[0] + 10, y1: at[1] + 18 };
      for (const [viewer, draw] of Object.entries(render)) {
        const after = draw(saved);
        expect(count(after, area, ink), viewer).toBeGreaterThan(3);
        expect(differing(draw(source), after, 8, [area]), viewer).toBe(0);
      }
    },
  );
});

describe.skipIf(!haveTools)("flattening the form", () => {
  const rule: FormLayout = {
    width: 300,
    height: 200,
    widgets: [
      { name: "name", rect: [20, 150, 200, 175], bg: YELLOW, value: "Ada", doubled: true },
      { name: "tick", rect: [220, 150, 240, 170], bg: BLUE, kind: "check" },
      {
        name: "side",
        rect: [250, 20, 280, 140],
        bg: BLUE,
        value: "Side",
        turn: 90,
        shiftedBox: true,
      },
      { name: "go", rect: [20, 100, 80, 120], bg: BLUE, value: "Print", kind: "push" },
      { name: "screen only", rect: [100, 100, 160, 120], bg: YELLOW, value: "Help", flags: 0 },
      { name: "gone", rect: [170, 100, 230, 120], bg: BLUE, value: "Gone", flags: 4 | 2 },
      { name: "layer", rect: [20, 60, 120, 80], bg: BLUE, value: "Layer", layerOff: true },
    ],
    withOthers: true,
  };

  it("draws every printed field into the page, keeps links and comments, removes the form", async () => {
    const source = await makeFormPdf(rule);
    const asked: string[] = [];
    const saved = await composeDocument(source, [], 1, {
      formChoice: async () => {
        asked.push("form");
        return "flatten";
      },
    });
    expect(asked).toEqual(["form"]);
    expect(await formContents(saved)).toEqual({ annots: [["Link", "Text"]], fields: null });
    expect(qpdfCheck(saved).code).toBe(0);
    const dropped = [shown(200, [20, 100, 80, 120], 1), shown(200, [100, 100, 160, 120], 1)];
    for (const [viewer, draw] of Object.entries(render)) {
      const after = draw(saved);
      expect(differing(draw(source), after, 8, dropped), viewer).toBe(0);
      // The push button and the field that never prints are gone, not drawn.
      for (const area of dropped) {
        expect(
          count(after, area, (rgb) => rgb.every((c) => c > 245)),
          viewer,
        ).toBe((area.x1 - area.x0) * (area.y1 - area.y0));
      }
    }
    expect(wordsOf(saved).map((w) => w.text)).toEqual(expect.arrayContaining(["Ada", "Side"]));
  });

  it.each([90, 180, 270] as const)(
    "keeps a NoRotate field upright on a page turned %i°, where the viewers drew it",
    async (rotate) => {
      const source = await makeFormPdf({
        width: 300,
        height: 300,
        rotate,
        widgets: [{ name: "n", rect: [100, 150, 200, 180], bg: BLUE, value: "Up", flags: 4 | 16 }],
      });
      const saved = await composeDocument(source, [], 1, { formChoice: async () => "flatten" });
      const blue = BLUE.map((c) => Math.round(c * 255));
      for (const [viewer, draw] of Object.entries(render)) {
        const before = boxOfColour(draw(source), blue, 10);
        expect(before, viewer).not.toBeNull();
        expect(boxOfColour(draw(saved), blue, 10), viewer).toEqual(before);
      }
    },
  );

  it("keeps the form when the user keeps it fillable, and asks nothing of a document without fields", async () => {
    const source = await makeFormPdf(rule);
    const kept = await composeDocument(source, [], 1, { formChoice: async () => "keep" });
    expect((await formContents(kept)).fields).toHaveLength(7);
    const plain = await makeFormPdf({ width: 300, height: 200, widgets: [] });
    await expect(
      composeDocument(plain, [], 1, {
        formChoice: () => Promise.reject(new Error("asked about a form without fields")),
      }),
    ).resolves.toBeInstanceOf(Uint8Array);
  });
});

/** Beside the checkout, as the page tests find it; VELLORIA_CORPUS points elsewhere. */
const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(__dirname, "../../../shared/corpus");
const FORMS = existsSync(CORPUS) ? readdirSync(CORPUS).filter((f) => /^form_.*\.pdf$/.test(f)) : [];

/** The widgets of the first page that a viewer paints from an appearance of
 * their own, as layer boxes on the page shown at 72 dpi. */
async function paintedFields(bytes: Uint8Array): Promise<Area[]> {
  const doc = await PDFDocument.load(bytes);
  const ctx = doc.context;
  const page = doc.getPages()[0]!;
  const view = pageViewOfPage(page);
  const annots = ctx.lookup(page.node.get(PDFName.Annots));
  if (view.rotation !== 0 || !(annots instanceof PDFArray)) return [];
  const found: Area[] = [];
  for (const entry of annots.asArray()) {
    const w = ctx.lookup(entry);
    if (!(w instanceof PDFDict) || w.get(PDFName.of("Subtype")) !== PDFName.of("Widget")) continue;
    const ap = ctx.lookup(w.get(PDFName.of("AP")));
    if (!(ap instanceof PDFDict) || !(ctx.lookup(ap.get(PDFName.of("N"))) instanceof PDFStream)) {
      continue;
    }
    const flags = ctx.lookup(w.get(PDFName.of("F")));
    if (flags instanceof PDFNumber && flags.asNumber() & 0x22) continue;
    const rect = (ctx.lookup(w.get(PDFName.of("Rect"))) as PDFArray)
      .asArray()
      .map((n) => (ctx.lookup(n) as PDFNumber).asNumber());
    const [x0, y0, x1, y1] = [
      Math.min(rect[0]!, rect[2]!),
      Math.min(rect[1]!, rect[3]!),
      Math.max(rect[0]!, rect[2]!),
      Math.max(rect[1]!, rect[3]!),
    ];
    if (x1 - x0 < 60 || y1 - y0 < 12) continue;
    const [vx, , , vy] = view.viewBox;
    found.push({ x0: x0 - vx, y0: vy - y1, x1: x1 - vx, y1: vy - y0 });
  }
  return found;
}

describe.skipIf(!haveTools || FORMS.length === 0)("items over the fields of real forms", () => {
  const red = (rgb: number[]) => rgb[0]! > 180 && rgb[1]! < 90 && rgb[2]! < 90;

  it.each(FORMS)(
    "%s: a text over a field shows in poppler's rendering",
    async (name) => {
      const source = new Uint8Array(readFileSync(join(CORPUS, name)));
      const fields = await paintedFields(source);
      if (fields.length === 0) return; // no field to cover on an unturned first page
      // The first field the viewer paints a background for, if one does.
      const before = renderPage(source, 1, ["-r", "72"]);
      const whole = (a: Area) => (a.x1 - a.x0) * (a.y1 - a.y0);
      const painted = (a: Area) =>
        count(before, a, (rgb) => rgb.some((c) => c < 235)) > whole(a) / 2;
      const field = fields.find(painted) ?? fields[0]!;
      const item: TextSnapshot = {
        ...textItem(field.x0 + 2, field.y0),
        color: "#ff0000",
        fontPt: Math.min(12, field.y1 - field.y0),
        width: 40,
        height: field.y1 - field.y0,
      };
      const saved = await composeDocument(source, [item], 1);
      const area: Area = {
        x0: Math.floor(field.x0),
        y0: Math.floor(field.y0),
        x1: Math.ceil(field.x0 + 44),
        y1: Math.ceil(field.y1),
      };
      expect(count(before, area, red)).toBe(0);
      expect(count(renderPage(saved, 1, ["-r", "72"]), area, red)).toBeGreaterThan(20);
      expect(qpdfCheck(saved).code).toBe(0);
    },
    60_000,
  );
});
