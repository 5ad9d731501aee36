import { describe, expect, it } from "vitest";
import {
  effectivePixelRatio,
  fitWidth,
  pageGeometry,
  wholePixels,
} from "../../page/src/view/model/layout";

describe("fit width", () => {
  // client width of the viewport → W
  it.each([
    [1200, 1000], // the default window: capped
    [1048, 1000], // exactly the cap plus padding
    [1047, 999],
    [800, 752],
    [48, 0], // no room: nothing guards against it
  ])("client width %d gives W %d", (client, w) => {
    expect(fitWidth(client)).toBe(w);
  });
});

describe("device pixel ratio", () => {
  it.each([
    [1.5, 1.5],
    [2, 2],
    [0, 1],
    [undefined, 1],
    [Number.NaN, 1],
    [-1, 1],
  ])("reported %s draws at %s", (reported, used) => {
    expect(effectivePixelRatio(reported)).toBe(used);
  });
});

describe("page geometry", () => {
  // base size (turned), W, dpr → CSS size and backing store
  it.each([
    // Letter at the default window and dpr 1.5
    [612, 792, 1000, 1.5, 1000, 1294.1176470588234, 1500, 1941],
    [612, 792, 1000, 1, 1000, 1294.1176470588234, 1000, 1294],
    // landscape: as wide, shorter; float noise must not cost a pixel
    [792, 612, 1000, 1, 1000, 772.7272727272727, 1000, 772],
    // A4 at dpr 1.25
    [595.28, 841.89, 1000, 1.25, 1000, 1414.2756349952963, 1250, 1767],
    // a narrow, tall strip becomes very tall
    [100, 2000, 752, 2, 752, 15040, 1504, 30080],
  ])("%d × %d at W %d, dpr %d", (w1, h1, w, dpr, cssW, cssH, backW, backH) => {
    const g = pageGeometry(w1, h1, w, dpr);
    expect(g.cssWidth).toBeCloseTo(cssW, 9);
    expect(g.cssHeight).toBeCloseTo(cssH, 9);
    expect(g.backingWidth).toBe(backW);
    expect(g.backingHeight).toBe(backH);
    expect(g.renderScale).toBeCloseTo((w / w1) * dpr, 12);
  });

  it("gives exactly the CSS height of the worked example", () => {
    expect(pageGeometry(612, 792, 1000, 1.5).cssHeight).toBe(1294.1176470588234);
  });

  it.each([
    [999.9999999999999, 1000],
    [1941.1764705882354, 1941],
    [1294.999, 1294],
    [0, 0],
  ])("keeps the whole-number part of %d: %d", (length, whole) => {
    expect(wholePixels(length)).toBe(whole);
  });
});
