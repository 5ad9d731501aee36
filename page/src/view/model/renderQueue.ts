// Which pages are in view and which to draw next: the choices of a
// lazy page view, kept free of the DOM so they can be tested on their own.

/** Zero-based page indices, first to last inclusive; empty when last < first. */
export interface PageRange {
  first: number;
  last: number;
}

export const NO_PAGES: PageRange = { first: 0, last: -1 };

/** The pages whose extent [top, bottom) meets [viewTop, viewBottom), found by
 * binary search; `extentOf(i)` gives page i's top and bottom, which grow with
 * i (pages are stacked in order). */
export function visibleRange(
  count: number,
  extentOf: (index: number) => readonly [number, number],
  viewTop: number,
  viewBottom: number,
): PageRange {
  if (count <= 0 || viewBottom <= viewTop) return NO_PAGES;
  // First page whose bottom lies below the view's top.
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (extentOf(mid)[1] > viewTop) hi = mid;
    else lo = mid + 1;
  }
  const first = lo;
  // Last page whose top lies above the view's bottom.
  lo = first;
  hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (extentOf(mid)[0] < viewBottom) lo = mid + 1;
    else hi = mid;
  }
  const last = lo - 1;
  return last < first ? NO_PAGES : { first, last };
}

/** "stale": drawn at another scale, shown stretched until drawn again. */
export type PageState = "blank" | "drawing" | "drawn" | "stale" | "failed";

/** Pages in the order they should be drawn: the visible ones top to bottom,
 * then `ahead` pages below the view and `ahead` above it, nearest first. */
export function wantedPages(range: PageRange, count: number, ahead = 1): number[] {
  const order: number[] = [];
  for (let i = range.first; i <= range.last; i++) order.push(i);
  if (range.last < range.first) return order;
  for (let d = 1; d <= ahead; d++) {
    if (range.last + d < count) order.push(range.last + d);
    if (range.first - d >= 0) order.push(range.first - d);
  }
  return order;
}

/** The next page to draw among the wanted ones: the first still blank or
 * stale, or null when each is drawn, being drawn, or failed (a failed page is
 * not tried again). */
export function nextPageToDraw(
  wanted: readonly number[],
  stateOf: (index: number) => PageState,
): number | null {
  for (const i of wanted) {
    const state = stateOf(i);
    if (state === "blank" || state === "stale") return i;
  }
  return null;
}

/** Moves the pages to the end of a least-recently-shown list (most recent
 * last), adding those not in it. Returns a new list. */
export function touch(recent: readonly number[], pages: readonly number[]): number[] {
  const shown = new Set(pages);
  return [...recent.filter((p) => !shown.has(p)), ...pages];
}
