// Where a signature, initials or a mark goes when the user clicks: the click
// is its top-left corner, kept inside the page, and "on every page" is the
// same place relative to each page's size.
import type { PageSize, Point } from "../../core/itemRecord";

export interface PagePoint extends Point {
  pageIndex: number;
}

/** `at` moved just enough that a box of `size` starting there stays on a
 * page of `page` size (a box larger than the page starts at its edge). */
export function keptOnPage(at: Point, size: PageSize, page: PageSize): Point {
  const clamp = (v: number, room: number) => Math.max(0, Math.min(v, room));
  return {
    left: clamp(at.left, page.width - size.width),
    top: clamp(at.top, page.height - size.height),
  };
}

/** The place on every page that matches `at` on page `from`: the same
 * fractions of each page's width and height. `pages` by page index; a page
 * without a size (not laid out) gets nothing. */
export function samePlaceOnEveryPage(
  at: PagePoint,
  pages: readonly (PageSize | null)[],
): PagePoint[] {
  const from = pages[at.pageIndex];
  if (!from) return [];
  const fx = at.left / from.width;
  const fy = at.top / from.height;
  const out: PagePoint[] = [];
  pages.forEach((page, pageIndex) => {
    if (page) out.push({ pageIndex, left: fx * page.width, top: fy * page.height });
  });
  return out;
}
