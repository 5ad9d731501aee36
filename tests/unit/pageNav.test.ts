import { describe, expect, it } from "vitest";
import {
  mostVisiblePage,
  pageKeyScroll,
  pageStart,
  typedPage,
  type PageKey,
} from "../../page/src/view/model/pageNav";

/** A column of pages `heights` tall, 24 px from the top, 20 px apart, with
 * 24 px below the last: its extents and how far it scrolls in a view `view` tall. */
function column(heights: number[], view = 797) {
  const tops: number[] = [];
  let y = 24;
  for (const h of heights) {
    tops.push(y);
    y += h + 20;
  }
  const extentOf = (i: number) => [tops[i]!, tops[i]! + heights[i]!] as const;
  return { extentOf, count: heights.length, view, maxScroll: y - 20 + 24 - view };
}

/** Letter pages at fit width (1000 px wide, taller than the view). */
const letter = (n: number) => Array<number>(n).fill(1294);
/** Pages shorter than the view, as at fit page. */
const short = (n: number) => Array<number>(n).fill(700);

describe("the page most in view", () => {
  // heights, view top, view bottom → page
  it.each([
    ["the top of a document", letter(300), 0, 797, 0],
    ["more of page 1 than of page 2 shows", letter(300), 900, 1697, 0],
    ["more of page 2 than of page 1 shows", letter(300), 1000, 1797, 1],
    ["two pages showing as much: the first", [100, 100], 74, 194, 0],
    ["a view within a gap: the page below", letter(300), 1318, 1338, 1],
    ["a view past the last page: the last", letter(3), 5000, 5797, 2],
    ["many small pages at once: the first whole one", Array<number>(40).fill(100), 0, 797, 0],
    ["at 400 %, the lower page fills more of the view", [4224, 4224], 4000, 4797, 1],
    ["deep in a long document", letter(300), 150 * 1314 + 100, 150 * 1314 + 897, 150],
  ])("%s", (_name, heights, top, bottom, page) => {
    const { extentOf, count } = column(heights);
    expect(mostVisiblePage(count, extentOf, top, bottom)).toBe(page);
  });

  it("is -1 with no pages", () => {
    expect(mostVisiblePage(0, column([]).extentOf, 0, 797)).toBe(-1);
  });
});

describe("where a page starts", () => {
  it("the first at the column's start, the others just past the page above", () => {
    const { extentOf } = column(letter(3));
    expect([0, 1, 2].map((i) => pageStart(i, extentOf))).toEqual([0, 1318, 2632]);
  });
});

describe("the page keys", () => {
  // Letter pages at fit width: starts 0, 1318, 2632; scrolls to 3173; a screenful is 717.3.
  // Short pages: starts 0, 724, 1444; scrolls to 1391.
  // pages, key, scroll top → scroll top
  it.each([
    ["Page Down within a page taller than the view: a screenful", letter(3), "PageDown", 0, 717.3],
    [
      "Page Down with the next page's start in reach: that start",
      letter(3),
      "PageDown",
      717.3,
      1318,
    ],
    [
      "Page Down half a pixel before a start counts it reached",
      letter(3),
      "PageDown",
      1317.5,
      2034.8,
    ],
    ["Page Down in the last page: a screenful, to the end", letter(3), "PageDown", 2632, 3173],
    ["Page Down at the end stays", letter(3), "PageDown", 3173, 3173],
    ["Page Up from a page's start, the page above taller", letter(3), "PageUp", 1318, 600.7],
    ["Page Up with the page above's start in reach: that start", letter(3), "PageUp", 600.7, 0],
    ["Page Up within a page: back to its start", letter(3), "PageUp", 2035, 1318],
    ["Page Up at the top stays", letter(3), "PageUp", 0, 0],
    ["Page Up a fraction below the top", letter(3), "PageUp", 0.5, 0],
    ["Page Down with short pages: page by page", short(3), "PageDown", 0, 724],
    ["… and to the next, as far as the column scrolls", short(3), "PageDown", 724, 1391],
    ["Page Up with short pages", short(3), "PageUp", 1391, 724],
    ["Page Up a fraction past a start goes to the page above", short(3), "PageUp", 724.4, 0],
    ["Home", letter(3), "Home", 2035, 0],
    ["End", letter(3), "End", 100, 3173],
    ["End in a column shorter than the view", [300], "End", 0, 0],
  ] as [string, number[], PageKey, number, number][])("%s", (_name, heights, key, from, to) => {
    const { extentOf, count, view, maxScroll } = column(heights);
    expect(pageKeyScroll(key, count, extentOf, from, view, maxScroll)).toBeCloseTo(to, 6);
  });

  it("never skips a line: each step is at most the view's height", () => {
    const { extentOf, count, view, maxScroll } = column([1294, 300, 5000, 700, 1294]);
    for (const key of ["PageDown", "PageUp"] as const) {
      let at = key === "PageDown" ? 0 : maxScroll;
      for (let i = 0; i < 40; i++) {
        const next = pageKeyScroll(key, count, extentOf, at, view, maxScroll);
        expect(Math.abs(next - at)).toBeLessThanOrEqual(view);
        at = next;
      }
      expect(at).toBe(key === "PageDown" ? maxScroll : 0);
    }
  });
});

describe("a page number typed into the box", () => {
  // text, pages → index or message
  it.each([
    ["3", 14, 2],
    [" 14 ", 14, 13],
    ["007", 14, 6],
    ["1", 1, 0],
    ["0", 14, "There is no page 0. Type a number from 1 to 14."],
    ["15", 14, "There is no page 15. Type a number from 1 to 14."],
    [
      "99999999999999999999999",
      14,
      "There is no page 99999999999999999999…. Type a number from 1 to 14.",
    ],
    ["2", 1, "There is no page 2. This document has one page."],
    ["abc", 14, "“abc” is not a page number. Type a number from 1 to 14."],
    ["2.5", 14, "“2.5” is not a page number. Type a number from 1 to 14."],
    ["-1", 14, "“-1” is not a page number. Type a number from 1 to 14."],
    ["", 14, "Type a number from 1 to 14, then Enter."],
    ["   ", 1, "This document has one page."],
  ] as [string, number, number | string][])("%j of %i pages", (text, count, want) => {
    expect(typedPage(text, count)).toEqual(
      typeof want === "number" ? { index: want } : { problem: want },
    );
  });
});
