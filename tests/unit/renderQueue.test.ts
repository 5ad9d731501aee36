import { describe, expect, it } from "vitest";
import {
  nextPageToDraw,
  touch,
  visibleRange,
  wantedPages,
  type PageState,
} from "../../page/src/view/model/renderQueue";

/** A column of pages `heights` tall, 24 px from the top, 20 px apart. */
function column(heights: number[]): (i: number) => readonly [number, number] {
  const tops: number[] = [];
  let y = 24;
  for (const h of heights) {
    tops.push(y);
    y += h + 20;
  }
  return (i) => [tops[i], tops[i] + heights[i]];
}

describe("visible pages", () => {
  const letter = Array<number>(300).fill(1294);
  // heights, view top, view bottom → first, last
  it.each([
    ["top of a long document", letter, 0, 797, 0, 0],
    ["view reaching into page 2", letter, 600, 1397, 0, 1],
    ["in the gap between pages 1 and 2", letter, 1318, 1338, 1, 0], // nothing
    ["the gap's edge touches page 2", letter, 1318, 1339, 1, 1],
    ["deep in the document", letter, 100 * 1314, 100 * 1314 + 797, 99, 100],
    ["past the end", letter, 300 * 1314 + 10, 300 * 1314 + 800, 300, 299],
    ["many short pages at once", Array<number>(40).fill(100), 0, 797, 0, 6],
    ["mixed sizes", [1294, 400, 3000, 100], 1700, 2000, 1, 2],
  ])("%s", (_name, heights, top, bottom, first, last) => {
    const range = visibleRange(heights.length, column(heights), top, bottom);
    if (last < first) expect(range.last).toBeLessThan(range.first);
    else expect(range).toEqual({ first, last });
  });

  it("finds nothing in an empty document or an empty view", () => {
    const r1 = visibleRange(0, column([]), 0, 800);
    const r2 = visibleRange(3, column([100, 100, 100]), 50, 50);
    expect(r1.last).toBeLessThan(r1.first);
    expect(r2.last).toBeLessThan(r2.first);
  });
});

describe("what to draw next", () => {
  // visible range, page count → order of wanted pages
  it.each([
    [{ first: 0, last: 0 }, 300, [0, 1]],
    [{ first: 5, last: 6 }, 300, [5, 6, 7, 4]],
    [{ first: 299, last: 299 }, 300, [299, 298]],
    [{ first: 0, last: 0 }, 1, [0]],
    [{ first: 0, last: -1 }, 10, []],
  ])("visible %o of %d pages wants %o", (range, count, wanted) => {
    expect(wantedPages(range, count)).toEqual(wanted);
  });

  const states = (map: Record<number, PageState>) => (i: number) => map[i] ?? "blank";
  // wanted, page states → next page
  it.each([
    ["the first visible blank page", [5, 6, 7, 4], {}, 5],
    ["skips drawn and in-flight pages", [5, 6, 7, 4], { 5: "drawn", 6: "drawing" }, 7],
    ["never retries a failed page", [5, 6], { 5: "failed" }, 6],
    ["redraws a page drawn at another zoom", [5, 6], { 5: "drawn", 6: "stale" }, 6],
    ["a visible stale page before a blank one ahead", [5, 6], { 5: "stale" }, 5],
    ["nothing when all are done", [5, 6], { 5: "drawn", 6: "failed" }, null],
    ["nothing when nothing is wanted", [], {}, null],
  ] as const)("%s", (_name, wanted, map, next) => {
    expect(nextPageToDraw(wanted, states(map))).toBe(next);
  });
});

describe("the pages shown most recently", () => {
  it("moves shown pages to the most-recent end", () => {
    expect(touch([1, 2, 3, 4], [2, 9])).toEqual([1, 3, 4, 2, 9]);
  });
});
