// Where the column is in its document, and moving it: the page most in view,
// a page shown from its top, and the page keys' scrolling.
import type { Column, Session } from "./column";
import {
  mostVisiblePage,
  pageKeyScroll,
  pageStart,
  type ExtentOf,
  type PageKey,
} from "./model/pageNav";

export type { PageKey };

/** The page most in view (zero-based) of the document's `count` pages. */
export interface PagePlace {
  index: number;
  count: number;
}

function extents(s: Session): ExtentOf {
  return (i) => {
    const w = s.views[i].wrapper;
    return [w.offsetTop, w.offsetTop + w.offsetHeight];
  };
}

/** The page most in view of the document shown, or null when none is. */
export function currentPage(column: Column): PagePlace | null {
  const s = column.shown;
  if (!s || s.views.length === 0) return null;
  const vp = column.ctx.els.viewport;
  const index = mostVisiblePage(
    s.views.length,
    extents(s),
    vp.scrollTop,
    vp.scrollTop + vp.clientHeight,
  );
  return { index, count: s.count };
}

/** Scrolls page `index` into view from its top. False when it is not laid
 * out (yet): the document shown has fewer pages, or is still being laid out. */
export function goToPage(column: Column, index: number): boolean {
  const s = column.shown;
  if (!s || index < 0 || index >= s.views.length) return false;
  column.ctx.els.viewport.scrollTop = pageStart(index, extents(s));
  return true;
}

/** Scrolls as Page Up, Page Down, Home or End asks (model/pageNav.ts). */
export function scrollByPageKey(column: Column, key: PageKey): void {
  const s = column.shown;
  if (!s || s.views.length === 0) return;
  const vp = column.ctx.els.viewport;
  vp.scrollTop = pageKeyScroll(
    key,
    s.views.length,
    extents(s),
    vp.scrollTop,
    vp.clientHeight,
    vp.scrollHeight - vp.clientHeight,
  );
}
