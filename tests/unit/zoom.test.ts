import { describe, expect, it } from "vitest";
import {
  CSS_PX_PER_POINT,
  anchoredScroll,
  pageScale,
  percentOf,
  percentText,
  typedPercent,
  wheelPercent,
  zoomInStep,
  zoomOutStep,
} from "../../page/src/view/model/zoom";
import type { ZoomMode } from "../../page/src/core/zoomMode";

const LETTER = { width: 612, height: 792 };
const TURNED = { width: 792, height: 612 };
const STRIP = { width: 100, height: 5000 };
const WINDOW = { width: 1200, height: 797 }; // the default window's viewport

describe("the scale a page is shown at", () => {
  const pct = (p: number): ZoomMode => ({ kind: "percent", percent: p });
  // mode, page, viewport → CSS px per point
  it.each<
    [string, ZoomMode, { width: number; height: number }, { width: number; height: number }, number]
  >([
    ["fit width: 1000 px at most", { kind: "fit-width" }, LETTER, WINDOW, 1000 / 612],
    [
      "fit width: the room in a narrow window",
      { kind: "fit-width" },
      LETTER,
      { width: 800, height: 600 },
      752 / 612,
    ],
    ["fit width: a turned page as wide", { kind: "fit-width" }, TURNED, WINDOW, 1000 / 792],
    [
      "fit width: never below 25 %",
      { kind: "fit-width" },
      LETTER,
      { width: 60, height: 600 },
      0.25 * CSS_PX_PER_POINT,
    ],
    ["fit page: the height decides", { kind: "fit-page" }, LETTER, WINDOW, (797 - 48) / 792],
    [
      "fit page: the width decides",
      { kind: "fit-page" },
      TURNED,
      { width: 700, height: 2000 },
      652 / 792,
    ],
    [
      "fit page: no 1000 px cap",
      { kind: "fit-page" },
      LETTER,
      { width: 3000, height: 3000 },
      (3000 - 48) / 792,
    ],
    [
      "fit page: a tall strip at 25 %",
      { kind: "fit-page" },
      STRIP,
      WINDOW,
      0.25 * CSS_PX_PER_POINT,
    ],
    ["100 % is actual size", pct(100), LETTER, WINDOW, 96 / 72],
    ["400 % whatever the window", pct(400), TURNED, { width: 300, height: 300 }, 4 * (96 / 72)],
    ["above 800 % is 800 %", pct(5000), LETTER, WINDOW, 8 * (96 / 72)],
    ["below 25 % is 25 %", pct(3), LETTER, WINDOW, 0.25 * (96 / 72)],
  ])("%s", (_name, mode, page, viewport, scale) => {
    expect(pageScale(mode, page, viewport)).toBeCloseTo(scale, 12);
  });

  it("names the fit width of a Letter page 123 %", () => {
    expect(percentText(percentOf(pageScale({ kind: "fit-width" }, LETTER, WINDOW)))).toBe("123%");
  });
});

describe("steps", () => {
  it.each([
    // from, Ctrl+plus, Ctrl+minus
    [122.5, 125, 110],
    [100, 110, 90],
    [100.2, 110, 90], // a fit that is 100 % counts as 100 %
    [25, 33, 25],
    [800, 800, 600],
    [790, 800, 600],
    [26, 33, 25],
  ])("from %d %%: in %d, out %d", (from, up, down) => {
    expect(zoomInStep(from)).toBe(up);
    expect(zoomOutStep(from)).toBe(down);
  });
});

describe("a typed percentage", () => {
  it.each([
    ["150", 150],
    ["150%", 150],
    [" 62,5 % ", 62.5],
    ["5000", 800],
    ["1", 25],
    ["abc", null],
    ["", null],
    ["-5", null],
    ["0", null],
    ["1e3", null],
  ])("%j → %j", (text, percent) => {
    expect(typedPercent(text)).toBe(percent);
  });
});

describe("Ctrl with the wheel", () => {
  it.each([
    ["a mouse notch up zooms in one step", 150, { deltaY: -100, deltaMode: 0 }, 175],
    ["a notch down, one step out", 150, { deltaY: 53, deltaMode: 0 }, 125],
    ["a line-mode notch", 100, { deltaY: -3, deltaMode: 1 }, 110],
    [
      "a touchpad's small movement zooms smoothly",
      100,
      { deltaY: -20, deltaMode: 0 },
      100 * 2 ** 0.1,
    ],
    ["200 px of it doubles", 100, { deltaY: -10, deltaMode: 0 }, 100 * 2 ** 0.05],
    ["nothing at the top", 800, { deltaY: -100, deltaMode: 0 }, 800],
    ["no movement, no change", 140, { deltaY: 0, deltaMode: 0 }, 140],
  ])("%s", (_name, from, wheel, to) => {
    expect(wheelPercent(from, wheel)).toBeCloseTo(to, 9);
  });
});

describe("keeping a point in place", () => {
  it("scrolls by how far the page point moved from under the pointer", () => {
    // A page at (100, 50) on screen, its point (30, 40) pt shown at 2 px/pt
    // must come back under (130, 90): it is at (160, 130), 30 and 40 px too far.
    expect(anchoredScroll({ left: 100, top: 50 }, { x: 30, y: 40 }, 2, { x: 130, y: 90 })).toEqual({
      left: 30,
      top: 40,
    });
  });
});
