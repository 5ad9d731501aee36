// Moving through the pages of the column, kept free of the DOM: which page is
// the current one, where Page Up, Page Down, Home and End scroll to, and what a
// number typed into the page box asks for.
import { visibleRange } from "./renderQueue";

/** Each page's extent in the column, [top, bottom) in CSS px; they grow with
 * the index (pages are stacked in order). */
export type ExtentOf = (index: number) => readonly [number, number];

/** The page most in view: the one showing the most of its height between
 * `viewTop` and `viewBottom` (the first of equals); when none shows (the view
 * is in a gap), the one below it. -1 with no pages. */
export function mostVisiblePage(
  count: number,
  extentOf: ExtentOf,
  viewTop: number,
  viewBottom: number,
): number {
  if (count <= 0) return -1;
  const range = visibleRange(count, extentOf, viewTop, viewBottom);
  if (range.last < range.first) {
    // A gap, or a view past the last page: the nearest page below, else the last.
    const below = visibleRange(count, extentOf, viewTop, Number.POSITIVE_INFINITY);
    return below.last < below.first ? count - 1 : below.first;
  }
  let best = range.first;
  let shown = -1;
  for (let i = range.first; i <= range.last; i++) {
    const [top, bottom] = extentOf(i);
    const height = Math.min(bottom, viewBottom) - Math.max(top, viewTop);
    if (height > shown) {
      best = i;
      shown = height;
    }
  }
  return best;
}

/** The scroll position that shows page `index` from its top: the page above
 * it just out of view (the gap between them shown), the first page from the
 * column's start. */
export function pageStart(index: number, extentOf: ExtentOf): number {
  return index <= 0 ? 0 : extentOf(index - 1)[1];
}

export type PageKey = "PageUp" | "PageDown" | "Home" | "End";

/** Of a view's height, how much one screenful moves within a page taller than
 * the view (the rest is seen again, to keep one's place). */
const SCREENFUL = 0.9;
/** Scroll offsets are whole device pixels: a page start this close counts as reached. */
const REACHED = 1;

/** Where a key moves a view of `viewHeight` scrolled to `scrollTop`, within
 * `[0, maxScroll]`. Page Down shows the next page from its top when that top is
 * at most a view's height below, or else scrolls a screenful (a page taller
 * than the view is read down, never skipped); Page Up likewise backwards.
 * Home and End go to the column's ends. */
export function pageKeyScroll(
  key: PageKey,
  count: number,
  extentOf: ExtentOf,
  scrollTop: number,
  viewHeight: number,
  maxScroll: number,
): number {
  const within = (y: number) => Math.min(Math.max(y, 0), Math.max(maxScroll, 0));
  if (key === "Home" || count <= 0) return 0;
  if (key === "End") return within(maxScroll);
  const step = Math.max(1, viewHeight * SCREENFUL);
  if (key === "PageDown") {
    // The first page whose start lies below the view's top.
    const next = firstIndex(count, (i) => pageStart(i, extentOf) > scrollTop + REACHED);
    if (next === count) return within(scrollTop + step);
    const start = pageStart(next, extentOf);
    return within(start <= scrollTop + viewHeight ? start : scrollTop + step);
  }
  // The last page whose start lies above the view's top.
  const previous = firstIndex(count, (i) => pageStart(i, extentOf) >= scrollTop - REACHED) - 1;
  if (previous < 0) return 0;
  const start = pageStart(previous, extentOf);
  return within(start >= scrollTop - viewHeight ? start : scrollTop - step);
}

/** The first index in [0, count) for which `test` holds (it holds from there
 * on), or `count`. */
function firstIndex(count: number, test: (index: number) => boolean): number {
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (test(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** What a text typed into the page box asks: a page's index, or why not, in
 * plain words. */
export type TypedPage = { index: number } | { problem: string };

export function typedPage(text: string, count: number): TypedPage {
  const trimmed = text.trim();
  const range = count === 1 ? "This document has one page." : `Type a number from 1 to ${count}.`;
  if (trimmed === "")
    return { problem: count === 1 ? range : `${range.slice(0, -1)}, then Enter.` };
  if (!/^\d+$/.test(trimmed)) {
    return { problem: `“${shortened(trimmed)}” is not a page number. ${range}` };
  }
  const number = Number(trimmed);
  if (number < 1 || number > count) {
    return { problem: `There is no page ${shortened(trimmed)}. ${range}` };
  }
  return { index: number - 1 };
}

/** A typed text as a message quotes it: its first 20 characters. */
function shortened(text: string): string {
  const chars = Array.from(text);
  return chars.length > 20 ? `${chars.slice(0, 20).join("")}…` : text;
}
