import { PDFDocument, PDFName, PDFNumber, degrees } from "pdf-lib";
import {
  getDocument,
  type PDFDocumentProxy,
  type PDFPageProxy,
} from "pdfjs-dist/legacy/build/pdf.mjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  imageMatrix,
  normalizeBox,
  normalizeRotation,
  pageViewOf,
  placeItem,
  shownSize,
  type Box,
  type PageView,
  type Rotation,
} from "../../page/src/output/model/pageMapping";

/** How pdf.js itself shows a page at `scale` CSS px per page unit, as the page
 * view does at any zoom: its own transform from PDF user space to the shown
 * page (PageViewport), the oracle the mapping must invert. */
function shownAt(page: PDFPageProxy, scale: number) {
  const v = page.getViewport({ scale });
  return (x: number, y: number) => v.convertToViewportPoint(x, y) as [number, number];
}

describe("placeItem on an unturned page at the origin (the plain formulas)", () => {
  const letter: PageView = { viewBox: [0, 0, 612, 792], rotation: 0, userUnit: 1 };

  it("puts a two-line text where its page units say, y turned upwards", () => {
    const p = placeItem(letter, { kind: "text", left: 24.48, top: 24.5, fontPt: 10, lineCount: 2 });
    if (p.kind !== "text") throw new Error("expected text");
    expect(p.angle).toBe(0);
    expect(p.size).toBe(10);
    expect(p.baselines).toEqual([
      { x: 24.48, y: 792 - 24.5 - 9 },
      { x: 24.48, y: 792 - 24.5 - 21.5 },
    ]);
  });

  // The screen's baseline depends on the face its font family resolves to;
  // where it was measured, the saved lines follow it, on a turned and scaled
  // page as on a plain one.
  it.each([
    [{ firstBaseline: 9.792, lineStep: 14.69 }, [792 - 24.5 - 9.792, 792 - 24.5 - 24.482]],
    [{ firstBaseline: 9.792, lineStep: 0 }, [792 - 24.5 - 10.8, 792 - 24.5 - 25.8]],
    [{ firstBaseline: NaN, lineStep: 15 }, [792 - 24.5 - 10.8, 792 - 24.5 - 25.8]],
  ])("follows the lines the screen measured (%o), and ignores unusable ones", (lines, ys) => {
    const p = placeItem(letter, {
      kind: "text",
      left: 24.48,
      top: 24.5,
      fontPt: 12,
      lineCount: 2,
      lines,
    });
    if (p.kind !== "text") throw new Error("expected text");
    p.baselines.forEach((b, i) => expect(b.y).toBeCloseTo(ys[i]!, 9));
    const turned: PageView = { viewBox: [0, 0, 1224, 1584], rotation: 90, userUnit: 0.5 };
    const t = placeItem(turned, {
      kind: "text",
      left: 24.48,
      top: 24.5,
      fontPt: 12,
      lineCount: 1,
      lines,
    });
    if (t.kind !== "text") throw new Error("expected text");
    // Turned clockwise on screen, the page's x runs down the screen: the
    // baseline's depth below the top is its x, in PDF units (two per point).
    expect(t.baselines[0]!.x).toBeCloseTo((24.5 + (792 - 24.5 - ys[0]!)) * 2, 9);
  });

  // left, top, font size, lines
  it.each([
    [40, 40, 16, 3],
    [0, 0, 12.5, 1],
    [-13, 1500, 7, 4],
    [333.3, 17.7, 31, 2],
  ])("gives bit-for-bit the plain formulas at (%d, %d), %d pt, %d lines", (l, t, f, n) => {
    const H = 792;
    const p = placeItem(letter, { kind: "text", left: l, top: t, fontPt: f, lineCount: n });
    if (p.kind !== "text") throw new Error("expected text");
    expect(p.size).toBe(f);
    p.baselines.forEach((b, i) => {
      expect(b.x).toBe(l);
      expect(b.y).toBe(H - t - f * (0.9 + 1.25 * i));
    });
    const img = placeItem(letter, { kind: "image", left: l, top: t, width: 50, height: 30 });
    if (img.kind !== "image") throw new Error("expected image");
    expect([img.x, img.y, img.width, img.height]).toEqual([l, H - t - 30, 50, 30]);
    expect(imageMatrix(img)).toEqual([50, 0, 0, 30, l, H - t - 30]);
  });
});

describe("placeItem lands every item where the page view showed it, at every zoom", () => {
  // name, media box, crop box, /UserUnit
  const boxes: [string, Box, Box | null, number][] = [
    ["Letter at the origin", [0, 0, 612, 792], null, 1],
    ["a crop box offset inside the media box", [0, 0, 612, 792], [50, 60, 400, 500], 1],
    ["a media box not at the origin", [-10, -20, 602, 772], null, 1],
    ["an offset box with UserUnit 2", [0, 0, 612, 792], [357, 490, 612, 631], 2],
  ];
  const cases = boxes.flatMap(([name, mediaBox, cropBox, userUnit]) =>
    ([0, 90, 180, 270] as Rotation[]).map((rotation) => ({
      name,
      mediaBox,
      cropBox,
      userUnit,
      rotation,
    })),
  );
  // CSS px per page unit: 25 %, 50 %, 100 %, 400 % and 800 % (1 pt is 96/72 px at 100 %).
  const zooms = [0.25, 0.5, 1, 4, 8].map((z) => (z * 96) / 72);

  // One page per case, shown by pdf.js as the page view shows it.
  let shown: PDFDocumentProxy;
  beforeAll(async () => {
    const doc = await PDFDocument.create();
    for (const c of cases) {
      const page = doc.addPage();
      const sized = (b: Box) => [b[0], b[1], b[2] - b[0], b[3] - b[1]] as const;
      page.setMediaBox(...sized(c.mediaBox));
      if (c.cropBox) page.setCropBox(...sized(c.cropBox));
      page.setRotation(degrees(c.rotation));
      if (c.userUnit !== 1) page.node.set(PDFName.of("UserUnit"), PDFNumber.of(c.userUnit));
    }
    shown = await getDocument({ data: await doc.save(), verbosity: 0 }).promise;
  });
  afterAll(() => shown?.loadingTask.destroy());

  it.each(cases.map((c, i) => ({ ...c, i })))("$name, rotation $rotation", async (row) => {
    const page = await shown.getPage(row.i + 1);
    const view = pageViewOf({
      mediaBox: row.mediaBox,
      cropBox: row.cropBox ?? undefined,
      rotate: row.rotation,
      userUnit: row.userUnit,
    });
    // The writer reads the page as the viewer showed it, and page units are the
    // viewer's own units at scale 1.
    expect(view).toEqual({ viewBox: page.view, rotation: page.rotate, userUnit: page.userUnit });
    const base = page.getViewport({ scale: 1 });
    const size = shownSize(view);
    expect(size.width).toBeCloseTo(base.width, 9);
    expect(size.height).toBeCloseTo(base.height, 9);

    // Text: the first baseline starts 0.9 font sizes below the item's top-left
    // corner; the next one 1.25 sizes lower; the text runs to the right on screen
    // at the size shown.
    const text = placeItem(view, { kind: "text", left: 72, top: 48, fontPt: 12, lineCount: 2 });
    if (text.kind !== "text") throw new Error("expected text");
    const [b0, b1] = text.baselines as [{ x: number; y: number }, { x: number; y: number }];
    // Image: the unit square's corners land on the item's corners, its top edge up.
    const img = placeItem(view, { kind: "image", left: 30, top: 20, width: 132, height: 66 });
    if (img.kind !== "image") throw new Error("expected image");
    const [a, b, c, d, e, f] = imageMatrix(img);
    const rad = (text.angle * Math.PI) / 180;

    for (const zoom of zooms) {
      const toScreen = shownAt(page, zoom);
      const near = (got: [number, number], want: [number, number]) => {
        expect(got[0]).toBeCloseTo(want[0] * zoom, 6);
        expect(got[1]).toBeCloseTo(want[1] * zoom, 6);
      };
      near(toScreen(b0.x, b0.y), [72, 48 + 12 * 0.9]);
      near(toScreen(b1.x, b1.y), [72, 48 + 12 * (0.9 + 1.25)]);
      near(toScreen(b0.x + text.size * Math.cos(rad), b0.y + text.size * Math.sin(rad)), [
        84,
        48 + 12 * 0.9,
      ]);
      const corner = (u: number, v: number) => toScreen(a * u + c * v + e, b * u + d * v + f);
      near(corner(0, 1), [30, 20]);
      near(corner(1, 1), [162, 20]);
      near(corner(0, 0), [30, 86]);
      near(corner(1, 0), [162, 86]);
    }
  });

  it("counts a user unit: one PDF unit of UserUnit 2 spans two page units", () => {
    const item = { kind: "text", left: 48.96, top: 40, fontPt: 16, lineCount: 1 } as const;
    const two = placeItem({ viewBox: [0, 0, 612, 792], rotation: 0, userUnit: 2 }, item);
    if (two.kind !== "text") throw new Error("expected text");
    expect(two.baselines[0]!.x).toBeCloseTo(24.48, 10);
    expect(two.size).toBe(8);
  });

  it("puts the shown page's corners on the view box's corners, turned", () => {
    // rotation, shown top-left, top-right, bottom-left in PDF units
    const box: Box = [-10, -20, 602, 772];
    const expected: [Rotation, number[], number[], number[]][] = [
      [0, [-10, 772], [602, 772], [-10, -20]],
      [90, [-10, -20], [-10, 772], [602, -20]],
      [180, [602, -20], [-10, -20], [602, 772]],
      [270, [602, 772], [602, -20], [-10, 772]],
    ];
    for (const [rotation, tl, tr, bl] of expected) {
      const view: PageView = { viewBox: box, rotation, userUnit: 1 };
      const s = shownSize(view);
      const at = (left: number, top: number) => {
        const p = placeItem(view, { kind: "image", left, top, width: 0, height: 0 });
        return p.kind === "image" ? [p.x, p.y] : [];
      };
      expect(at(0, 0)).toEqual(tl);
      expect(at(s.width, 0)).toEqual(tr);
      expect(at(0, s.height)).toEqual(bl);
    }
  });
});

describe("pageViewOf", () => {
  // media box, crop box, /Rotate, /UserUnit → view box, rotation, user unit
  it.each<[string, unknown, unknown, unknown, unknown, Box, Rotation, number]>([
    ["plain page", [0, 0, 612, 792], undefined, undefined, undefined, [0, 0, 612, 792], 0, 1],
    ["crop box inside", [0, 0, 612, 792], [20, 30, 500, 700], 90, 2, [20, 30, 500, 700], 90, 2],
    [
      "crop box clipped to the media box",
      [0, 0, 612, 792],
      [-50, 100, 700, 900],
      0,
      1,
      [0, 100, 612, 792],
      0,
      1,
    ],
    [
      "crop box outside the media box",
      [0, 0, 612, 792],
      [700, 800, 900, 900],
      0,
      1,
      [0, 0, 612, 792],
      0,
      1,
    ],
    [
      "corners given the other way round",
      [612, 792, 0, 0],
      undefined,
      -90,
      undefined,
      [0, 0, 612, 792],
      270,
      1,
    ],
    ["rotation past a full turn", [0, 0, 10, 10], undefined, 450, undefined, [0, 0, 10, 10], 90, 1],
    ["rotation not a right angle", [0, 0, 10, 10], undefined, 45, undefined, [0, 0, 10, 10], 0, 1],
    ["empty media box", [0, 0, 0, 792], undefined, 0, undefined, [0, 0, 612, 792], 0, 1],
    ["no media box", undefined, undefined, "90", undefined, [0, 0, 612, 792], 0, 1],
    ["non-positive user unit", [0, 0, 8.5, 11], undefined, 0, -2, [0, 0, 8.5, 11], 0, 1],
    ["user unit 72", [0, 0, 8.5, 11], undefined, 0, 72, [0, 0, 8.5, 11], 0, 72],
  ])("%s", (_name, mediaBox, cropBox, rotate, userUnit, viewBox, rotation, uu) => {
    expect(pageViewOf({ mediaBox, cropBox, rotate, userUnit })).toEqual({
      viewBox,
      rotation,
      userUnit: uu,
    });
  });

  it("shows a page as its box turned and scaled by its user unit", () => {
    expect(shownSize({ viewBox: [0, 0, 8.5, 11], rotation: 0, userUnit: 72 })).toEqual({
      width: 612,
      height: 792,
    });
    expect(shownSize({ viewBox: [0, 0, 612, 792], rotation: 270, userUnit: 2 })).toEqual({
      width: 1584,
      height: 1224,
    });
  });

  it("rejects boxes that are not four finite numbers", () => {
    expect(normalizeBox([0, 0, 1])).toBeNull();
    expect(normalizeBox([0, 0, 1, Number.NaN])).toBeNull();
    expect(normalizeBox("0 0 1 1")).toBeNull();
    expect(normalizeRotation(90.5)).toBe(0);
  });
});
