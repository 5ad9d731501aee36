// The column at another zoom or in a viewport of another size: every page laid
// out again at once, the place being read (or the point under the pointer)
// kept where it was, the pages in view drawn sharp once the steps pause.
import type { ZoomMode } from "../core/zoomMode";
import { setPageScale } from "../pageScale";
import { viewportBox, type Column, type Session } from "./column";
import { px } from "./model/layout";
import { visibleRange } from "./model/renderQueue";
import { anchoredScroll, pageScale, percentOf } from "./model/zoom";
import { schedule } from "./pageDrawing";

/** Quiet time after the last zoom step or resize before the pages in view are
 * drawn sharp again, ms: long enough to pass over the steps of a key held
 * down or a wheel turned, short enough to keep the redraw within half a second. */
const REDRAW_DELAY_MS = 150;
/** The User Timing measure of the last relayout. */
const RELAYOUT_MEASURE = "velloria:relayout";

export interface ZoomState {
  mode: ZoomMode;
  percent: number | null;
}

/** The page at the top of the view (the one being read), or the first. */
function pageInView(s: Session): number {
  const vp = s.column.ctx.els.viewport;
  const range = visibleRange(
    s.views.length,
    (i) => {
      const w = s.views[i].wrapper;
      return [w.offsetTop, w.offsetTop + w.offsetHeight];
    },
    vp.scrollTop,
    vp.scrollTop + 1,
  );
  return Math.min(Math.max(range.first, 0), s.views.length - 1);
}

export function zoomState(column: Column): ZoomState {
  const s = column.shown;
  if (!s || s.views.length === 0) return { mode: column.mode, percent: null };
  return { mode: column.mode, percent: percentOf(s.views[pageInView(s)].scale) };
}

export function announceZoom(column: Column): void {
  column.ctx.events.emit("zoom-changed", zoomState(column));
}

export function setZoom(column: Column, mode: ZoomMode, anchor?: { x: number; y: number }): void {
  column.mode = mode;
  const s = column.shown;
  if (s) relayOut(s, anchor);
  announceZoom(column);
}

export function onViewportResized(column: Column): void {
  const box = viewportBox(column);
  if (box.width === column.box.width && box.height === column.box.height) return;
  column.box = box;
  const s = column.shown;
  if (!s || column.mode.kind === "percent") return;
  relayOut(s);
  announceZoom(column);
}

/** The point of a page under the window point `at` (page units, on the page
 * whose band holds it), or under the middle of the view's top edge. */
function anchorOf(s: Session, at?: { x: number; y: number }) {
  const vp = s.column.ctx.els.viewport;
  const frame = vp.getBoundingClientRect();
  const point = at ?? {
    x: frame.left + vp.clientLeft + vp.clientWidth / 2,
    y: frame.top + vp.clientTop,
  };
  const contentY = vp.scrollTop + point.y - frame.top - vp.clientTop;
  const range = visibleRange(
    s.views.length,
    (i) => {
      // Each page with the gap below it, so a point between pages counts for the one above.
      const w = s.views[i].wrapper;
      const next = s.views[i + 1]?.wrapper;
      return [w.offsetTop, next ? next.offsetTop : w.offsetTop + w.offsetHeight];
    },
    contentY,
    contentY + 1,
  );
  const index = Math.min(Math.max(range.first, 0), s.views.length - 1);
  const view = s.views[index];
  const page = view.wrapper.getBoundingClientRect();
  return {
    index,
    point,
    unit: { x: (point.x - page.left) / view.scale, y: (point.y - page.top) / view.scale },
  };
}

/** Lays every page out again at the column's zoom, keeping the anchor's page
 * point under its window point; pages drawn at another scale show their old
 * picture stretched until they are drawn again, after a pause. */
function relayOut(s: Session, at?: { x: number; y: number }): void {
  if (s.views.length === 0) return;
  const start = performance.now();
  const anchor = anchorOf(s, at);
  const { mode, box } = s.column;
  for (const view of s.views) {
    const scale = pageScale(mode, view.base, box);
    if (scale === view.scale) continue;
    view.scale = scale;
    view.wrapper.style.width = px(view.base.width * scale);
    view.wrapper.style.height = px(view.base.height * scale);
    setPageScale(view.wrapper, scale);
    if (view.state === "drawn" && view.drawnAt !== scale * s.dpr) view.state = "stale";
  }
  const vp = s.column.ctx.els.viewport;
  const view = s.views[anchor.index];
  const page = view.wrapper.getBoundingClientRect();
  const moved = anchoredScroll(
    { left: page.left, top: page.top },
    anchor.unit,
    view.scale,
    anchor.point,
  );
  vp.scrollLeft += moved.left;
  vp.scrollTop += moved.top;
  // A drawing under way is at the old scale: stop it, and wait for the steps to pause.
  s.current?.cancel();
  s.quietUntil = performance.now() + REDRAW_DELAY_MS;
  schedule(s);
  // For benchmarks: the page thread's work of one relayout, the layout its
  // reads force included; only the last is kept.
  performance.clearMeasures(RELAYOUT_MEASURE);
  performance.measure(RELAYOUT_MEASURE, { start });
}
