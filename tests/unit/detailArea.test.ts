import { describe, expect, it } from "vitest";
import {
  detailArea,
  detailCovers,
  detailPixels,
  firstPart,
  visiblePart,
} from "../../page/src/view/model/detailArea";
import { MAX_CANVAS_PIXELS } from "../../page/src/view/model/canvasBudget";

const letter = { width: 612, height: 792 };
/** Letter at 800 % on a 1× screen: device px per page unit. */
const RS = 8 * (96 / 72);

describe("the part of a page in view", () => {
  const view = { left: 0, top: 0, right: 1000, bottom: 800 };
  // page box (CSS px), scale → part in page units
  it.each([
    ["inside the view", { left: 100, top: 50, width: 612, height: 792 }, 1, [0, 0, 612, 750]],
    [
      "larger than the view",
      { left: -2000, top: -3000, width: 6528, height: 8448 },
      RS,
      [2000 / RS, 3000 / RS, 1000 / RS, 800 / RS],
    ],
    [
      "cut by the right edge",
      { left: 600, top: 0, width: 816, height: 1056 },
      816 / 612,
      [0, 0, 400 / (816 / 612), 800 / (816 / 612)],
    ],
  ])("%s", (_name, page, scale, [x, y, width, height]) => {
    const part = visiblePart(page, view, scale)!;
    expect(part.x).toBeCloseTo(x, 6);
    expect(part.y).toBeCloseTo(y, 6);
    expect(part.width).toBeCloseTo(width, 6);
    expect(part.height).toBeCloseTo(height, 6);
  });

  it("is none for a page above, below or beside the view", () => {
    for (const page of [
      { left: 0, top: -900, width: 500, height: 900 },
      { left: 0, top: 800, width: 500, height: 900 },
      { left: 1000, top: 0, width: 500, height: 900 },
    ]) {
      expect(visiblePart(page, view, 1)).toBeNull();
    }
  });
});

describe("the part drawn sharp", () => {
  // visible part (page units), render scale → expected growth per side (of the part's size)
  it.each([
    [
      "a small view: grown by its own size each side",
      { x: 200, y: 300, width: 100, height: 60 },
      RS,
    ],
    [
      "a view near the top left corner: kept on the page",
      { x: 3, y: 2, width: 100, height: 60 },
      RS,
    ],
    ["a view at the bottom right corner", { x: 500, y: 700, width: 112, height: 92 }, RS],
    [
      "a large view on a 2× screen: grown less",
      { x: 150, y: 200, width: 180, height: 150 },
      2 * RS,
    ],
    ["a fractional scale", { x: 123.4567, y: 456.789, width: 98.7654, height: 76.543 }, 7.77777],
  ])("%s", (_name, visible, rs) => {
    const area = detailArea(visible, letter, rs);
    // It covers the view, stays on the page and within the pixel limit.
    expect(detailCovers(area, visible, rs)).toBe(true);
    expect(area.x).toBeGreaterThanOrEqual(0);
    expect(area.y).toBeGreaterThanOrEqual(0);
    expect(area.x + area.width).toBeLessThanOrEqual(letter.width + 1e-9);
    expect(area.y + area.height).toBeLessThanOrEqual(letter.height + 1e-9);
    const { width, height } = detailPixels(area);
    expect(width * height).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
    // Its top left corner is on a whole device pixel, so its pixels fall on the screen's.
    expect(Math.abs(area.x * rs - Math.round(area.x * rs))).toBeLessThan(1e-6);
    expect(Math.abs(area.y * rs - Math.round(area.y * rs))).toBeLessThan(1e-6);
    // Room is left around the view where the page has it.
    if (visible.x > visible.width) expect(area.x).toBeLessThan(visible.x - visible.width / 4);
  });

  it("grows a small view by at most its own size on each side", () => {
    const visible = { x: 300, y: 300, width: 10, height: 10 };
    const area = detailArea(visible, letter, RS);
    expect(area.x).toBeCloseTo(290, 0);
    expect(area.width).toBeCloseTo(30, 0);
  });

  it("draws a view beyond the pixel limit as it is", () => {
    const visible = { x: 0, y: 0, width: 612, height: 792 };
    const area = detailArea(visible, letter, RS, 1000);
    expect(area).toMatchObject({ x: 0, y: 0, width: 612, height: 792 });
  });

  it("no longer serves a view it does not cover, or at another scale", () => {
    const area = detailArea({ x: 200, y: 300, width: 100, height: 60 }, letter, RS);
    expect(detailCovers(area, { x: 150, y: 250, width: 100, height: 60 }, RS)).toBe(true);
    expect(detailCovers(area, { x: 50, y: 300, width: 100, height: 60 }, RS)).toBe(false);
    expect(detailCovers(area, { x: 200, y: 300, width: 100, height: 60 }, RS * 1.25)).toBe(false);
    expect(detailCovers(null, { x: 200, y: 300, width: 100, height: 60 }, RS)).toBe(false);
  });
});

describe("the part in view drawn before the whole page", () => {
  /** A 1150 × 800-px view's part of a letter page at `percent` on a 1× screen. */
  const viewOf = (percent: number) => {
    const rs = (percent / 100) * (96 / 72);
    return { rs, visible: { x: 123.4, y: 234.5, width: 1150 / rs, height: 800 / rs } };
  };
  const whole = (rs: number) => Math.floor(612 * rs) * Math.floor(792 * rs);

  it.each([300, 400, 800])("at %i %%: just the view, on whole device pixels", (percent) => {
    const { rs, visible } = viewOf(percent);
    const area = firstPart(visible, letter, rs, whole(rs))!;
    expect(detailCovers(area, visible, rs)).toBe(true);
    // No room around the view: a pixel at most on each side.
    const { width, height } = detailPixels(area);
    expect(width).toBeLessThanOrEqual(1150 + 2);
    expect(height).toBeLessThanOrEqual(800 + 2);
    expect(Math.abs(area.x * rs - Math.round(area.x * rs))).toBeLessThan(1e-6);
    expect(Math.abs(area.y * rs - Math.round(area.y * rs))).toBeLessThan(1e-6);
  });

  it("is none where the whole page is not much larger than the view", () => {
    for (const percent of [75, 100, 125]) {
      const { rs, visible } = viewOf(percent);
      const part = { ...visible, width: Math.min(visible.width, 612 - visible.x) };
      const shown = { ...part, height: Math.min(part.height, 792 - part.y) };
      expect(firstPart(shown, letter, rs, whole(rs)), `${percent} %`).toBeNull();
    }
  });
});
