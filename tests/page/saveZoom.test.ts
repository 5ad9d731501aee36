// What is placed at any zoom is saved where it was shown: a text and a picture
// placed at 50 %, 100 % and 400 % on plain, turned, cropped and scaled pages
// land in the saved file within half a point of their shown places.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { boxedPagesPdf, type PageBoxes } from "./fixtures";
import { openPage, type PageSession } from "./harness";
import { insertImage, insertText, itemGeometry, openLoaded, saveThroughUi } from "./actions";
import { makePng, png } from "./pictures";
import { boxOfColour, renderPage } from "../support/poppler";

/** One page per row: media box, crop box (or none), /Rotate, /UserUnit. */
const PAGES: PageBoxes[] = [
  { name: "Letter", media: [0, 0, 612, 792], rotate: 0 },
  { name: "Letter turned 90°", media: [0, 0, 612, 792], rotate: 90 },
  {
    name: "cropped and offset, turned 270°",
    media: [0, 0, 612, 792],
    crop: [50, 60, 450, 560],
    rotate: 270,
  },
  { name: "offset media box turned 180°", media: [-40, -30, 560, 770], rotate: 180 },
  { name: "UserUnit 2", media: [0, 0, 300, 400], rotate: 0, unit: 2 },
];

const pagesPdf = () => boxedPagesPdf(PAGES);

const GREEN = [0, 170, 85];
const BLUE = [30, 90, 220];
/** Raster px per point of the saved page as poppler shows it (288 dpi). */
const K = 4;

describe("saving what was placed at any zoom", () => {
  let s: PageSession;
  let source: Uint8Array;
  beforeAll(async () => {
    s = await openPage();
    source = await pagesPdf();
  });
  afterAll(async () => {
    await s.close();
  });

  it.each([50, 100, 400])("at %i percent", async (percent) => {
    await openLoaded(s, source, `/docs/zoom-${percent}.pdf`);
    await s.page.fill("#zoom-input", String(percent));
    await s.page.press("#zoom-input", "Enter");
    await s.page.fill("#font-size", "20");
    await s.page.locator("#text-color").fill("#00aa55");
    const scale = ((percent / 100) * 96) / 72;
    for (const i of PAGES.keys()) {
      // Where the user clicks, in points of the page as shown.
      await insertText(s.page, i, 30 * scale, 24 * scale, ["HHHH"]);
      await insertImage(s.page, i, 30 * scale, 80 * scale, png("b.png", makePng(60, 30, BLUE)));
    }
    s.host.saveAnswers.push(`/out/zoom-${percent}.pdf`);
    expect(await saveThroughUi(s.page)).toBe(`Saved to zoom-${percent}.pdf`);
    const saved = s.host.files.get(`/out/zoom-${percent}.pdf`)!;
    const shown = await itemGeometry(s.page);

    for (const [i, page] of PAGES.entries()) {
      const [text, picture] = shown.filter((g) => g.page === i);
      // Poppler draws a page in PDF units whatever its user unit says: a
      // finer raster keeps K raster px per point.
      const unit = page.unit ?? 1;
      const r = renderPage(saved, i + 1, ["-r", String(72 * K * unit)]);
      const inPt = (b: { x0: number; y0: number; x1: number; y1: number }) =>
        [b.x0, b.y0, b.x1, b.y1].map((v) => v / K);
      const near = (got: number[], want: number[], what: string) =>
        got.forEach((v, n) =>
          expect(
            Math.abs(v - want[n]!),
            `${percent} % ${page.name} ${what} side ${n}`,
          ).toBeLessThan(0.5),
        );

      // The picture: its box exactly.
      const p = picture!.pt;
      near(
        inPt(boxOfColour(r, BLUE, 8)!),
        [p.left, p.top, p.left + p.width, p.top + p.height],
        "picture",
      );

      // The text: Helvetica's "H" is 722 units wide with ink from 79 to 643,
      // cap height 718; the baseline where the screen put it.
      const t = text!.pt;
      const size = t.fontPt;
      expect(size).toBeCloseTo(20, 3);
      const baseline = t.top + t.baseline;
      const ink = boxOfColour(r, GREEN, 60)!;
      near(
        inPt(ink),
        [
          t.left + 0.079 * size,
          baseline - 0.718 * size,
          t.left + (3 * 0.722 + 0.643) * size,
          baseline,
        ],
        "text",
      );
    }
  });
});
