import { describe, expect, it } from "vitest";
import { nearestPageIndex, type PageBand } from "../../page/src/overlay/model/currentPage";
import {
  aspectOf,
  loadedImageSize,
  newImageWidth,
  placeholderImageSize,
  signatureSize,
} from "../../page/src/overlay/model/imageSize";
import { menuPosition } from "../../page/src/overlay/model/menuPlacement";
import { movedPosition, resizedSize } from "../../page/src/overlay/model/resize";

// Three pages 952 px high: centres at 500, 1520, 2540.
const threePages: PageBand[] = [
  { top: 24, height: 952 },
  { top: 1044, height: 952 },
  { top: 2064, height: 952 },
];

describe("the current page is the one nearest the viewport's centre line", () => {
  // centre line, pages, expected index
  it.each<[string, number, PageBand[], number]>([
    ["no pages", 400, [], 0],
    ["one page far away", 99999, [{ top: 0, height: 10 }], 0],
    ["centre on page 2", 1520, threePages, 1],
    ["centre past the last page", 10000, threePages, 2],
    ["centre above the first page", -500, threePages, 0],
    ["tie between pages 1 and 2 goes to the earlier", (500 + 1520) / 2, threePages, 0],
    ["tie between pages 2 and 3 goes to the earlier", (1520 + 2540) / 2, threePages, 1],
    ["just past the tie goes to the later", (1520 + 2540) / 2 + 0.5, threePages, 2],
    [
      "a short page is judged by its centre, not its edges",
      300,
      [
        { top: 0, height: 1000 },
        { top: 250, height: 100 },
      ],
      1,
    ],
  ])("%s", (_name, centre, pages, expected) => {
    expect(nearestPageIndex(centre, pages)).toBe(expected);
  });
});

describe("a new picture's shown size", () => {
  // natural width, natural height, page width (page units), scale (CSS px per
  // unit), expected width × height in page units
  it.each([
    [800, 400, 612, 1000 / 612, 220 * 0.612, 110 * 0.612], // fit width: 220 × 110 px
    [800, 400, 300, 1, 150, 75], // half the page
    [400, 800, 612, 4, 55, 110], // 400 %: still 220 px on screen
    [1, 1, 612, 0.5, 306, 306], // zoomed out: half the page at most
    [3000, 1000, 100, 1, 50, 50 / 3],
  ])("%i × %i on a page %d wide at scale %d → %d × %d", (nw, nh, page, scale, w, h) => {
    const size = loadedImageSize(aspectOf(nw, nh), newImageWidth(page, scale));
    expect(size.width).toBeCloseTo(w, 9);
    expect(size.height).toBeCloseTo(h, 9);
  });

  it("uses aspect 1 when the picture reports no size", () => {
    expect(aspectOf(0, 0)).toBe(1);
    expect(aspectOf(10, 0)).toBe(1);
  });

  it("shows a square placeholder of the same width until loaded", () => {
    expect(placeholderImageSize(newImageWidth(1000, 1))).toEqual({ width: 220, height: 220 });
    expect(placeholderImageSize(newImageWidth(300, 1))).toEqual({ width: 150, height: 150 });
  });
});

describe("drag arithmetic", () => {
  // start width, horizontal drag, aspect, expected width × height
  it.each([
    ["220 × 110 dragged 500 px left stops at the minimum", 220, -500, 2, 24, 12],
    ["dragged straight down changes nothing", 220, 0, 2, 220, 110],
    ["dragged 30 px right grows by the aspect", 220, 30, 2, 250, 125],
    ["no upper bound", 220, 5000, 2, 5220, 2610],
    ["exactly at the minimum", 220, -196, 2, 24, 12],
    ["tall picture", 100, -10, 0.5, 90, 180],
  ])("%s", (_name, w0, dx, aspect, w, h) => {
    expect(resizedSize(w0, dx, aspect)).toEqual({ width: w, height: h });
  });

  it.each([
    [{ left: 40, top: 40 }, 30, -10, { left: 70, top: 30 }],
    [{ left: 10, top: 10 }, -500, 2000, { left: -490, top: 2010 }],
    [{ left: 0, top: 0 }, 0.5, 0, { left: 0.5, top: 0 }],
  ])("a move from %j by (%d, %d) lands at %j, unclamped", (start, dx, dy, end) => {
    expect(movedPosition(start, dx, dy)).toEqual(end);
  });
});

describe("context menu placement", () => {
  // pointer x, y, menu w, h, window w, h, expected left, top
  it.each([
    ["at the pointer when it fits", 100, 200, 168, 80, 1200, 850, 100, 200],
    ["exactly 8 px from the right edge still fits", 1024, 200, 168, 80, 1200, 850, 1024, 200],
    ["near the right edge moves left", 1150, 200, 168, 80, 1200, 850, 1024, 200],
    ["near the bottom edge moves up", 100, 840, 168, 80, 1200, 850, 100, 762],
    ["near the corner moves both", 1199, 849, 168, 80, 1200, 850, 1024, 762],
    ["window narrower than the menu gives a negative left", 50, 10, 168, 80, 150, 850, -26, 10],
    ["window lower than the menu gives a negative top", 10, 30, 168, 80, 1200, 60, 10, -28],
  ])("%s", (_n, x, y, mw, mh, ww, wh, left, top) => {
    expect(menuPosition(x, y, mw, mh, ww, wh)).toEqual({ left, top });
  });
});

describe("a new signature's size", () => {
  const letter = { width: 612, height: 792 };
  it.each([
    ["a 3:1 signature", 3, letter, { width: 120, height: 40 }],
    ["square initials", 1, letter, { width: 40, height: 40 }],
    // Wider than 90 % of the page at 40 pt: shrunk to fit, aspect kept.
    ["a very long one", 20, letter, { width: 550.8, height: 27.54 }],
    // On a strip of a page 60 pt high: half its height.
    ["one on a strip", 2, { width: 612, height: 60 }, { width: 60, height: 30 }],
  ])("%s is %o", (_, aspect, page, size) => {
    const got = signatureSize(aspect, page);
    expect(got.width).toBeCloseTo(size.width, 6);
    expect(got.height).toBeCloseTo(size.height, 6);
  });
});
