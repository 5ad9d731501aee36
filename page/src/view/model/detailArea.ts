// The sharp part of a page too large for one canvas: its whole canvas holds
// fewer pixels than the screen shows, so the part in view is drawn again at
// the full scale into a second, smaller canvas laid over it. That part reaches
// past the view by up to the view's own size on each side (as pdf.js's viewer
// does), so scrolling a little needs no new drawing, yet stays within the
// pixel limit of one canvas.
import { MAX_CANVAS_PIXELS } from "./canvasBudget";

/** A page about to be drawn whole draws its part in view first when the whole
 * holds at least this many times its pixels: drawing takes time in proportion
 * to the pixels, and a zoomed-in page is mostly out of view. */
export const PART_FIRST_RATIO = 3;

/** A part of a page in page units: its top-left corner and size. */
export interface PagePart {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A detail canvas's part of its page and the render scale (device px per
 * page unit) it is drawn at. */
export interface DetailArea extends PagePart {
  renderScale: number;
}

/** The part of a page shown in a view, in page units, or null when none is.
 * `page` is the page's box and `view` the view's, both in the same window
 * coordinates (CSS px); `scale` is the page's CSS px per page unit. */
export function visiblePart(
  page: { left: number; top: number; width: number; height: number },
  view: { left: number; top: number; right: number; bottom: number },
  scale: number,
): PagePart | null {
  const left = Math.max(page.left, view.left);
  const top = Math.max(page.top, view.top);
  const right = Math.min(page.left + page.width, view.right);
  const bottom = Math.min(page.top + page.height, view.bottom);
  if (right <= left || bottom <= top || scale <= 0) return null;
  return {
    x: (left - page.left) / scale,
    y: (top - page.top) / scale,
    width: (right - left) / scale,
    height: (bottom - top) / scale,
  };
}

/** The part to draw sharp for `visible` on a page `base` page units large at
 * `renderScale`: the visible part grown on each side by as much of its own
 * size as `maxPixels` leaves room for (at most once its size), kept on the
 * page, its edges on whole device pixels so the canvas's pixels fall on the
 * screen's. A visible part larger than `maxPixels` is drawn as it is. */
export function detailArea(
  visible: PagePart,
  base: { width: number; height: number },
  renderScale: number,
  maxPixels = MAX_CANVAS_PIXELS,
): DetailArea {
  // Each edge moved out to a whole pixel adds up to one per side.
  const visiblePixels = (visible.width * renderScale + 2) * (visible.height * renderScale + 2);
  const room = Math.sqrt(maxPixels / visiblePixels);
  const overflow = Math.min(1, Math.max(0, (room - 1) / 2));
  const grow = (start: number, size: number, whole: number) => {
    const extra = size * overflow;
    // Whole device pixels (floating noise must not add one), but the page's
    // own edge where it is not on one.
    const first = Math.max(0, Math.floor((start - extra) * renderScale + 1e-6));
    const last = Math.min(
      whole * renderScale,
      Math.ceil((start + size + extra) * renderScale - 1e-6),
    );
    return { start: first / renderScale, size: Math.max(0, last - first) / renderScale };
  };
  const h = grow(visible.x, visible.width, base.width);
  const v = grow(visible.y, visible.height, base.height);
  return { x: h.start, y: v.start, width: h.size, height: v.size, renderScale };
}

/** The canvas size of a detail area, in whole device pixels (a part ending
 * at the page's edge between two pixels takes the last one whole). */
export function detailPixels(area: DetailArea): { width: number; height: number } {
  return {
    width: Math.ceil(area.width * area.renderScale - 1e-6),
    height: Math.ceil(area.height * area.renderScale - 1e-6),
  };
}

/** Whether a detail canvas drawn for `area` still serves a view showing
 * `visible` at `renderScale`: drawn at that scale and covering all of it. */
export function detailCovers(
  area: DetailArea | null,
  visible: PagePart,
  renderScale: number,
): boolean {
  if (!area || area.renderScale !== renderScale) return false;
  const slack = 1e-6;
  return (
    visible.x >= area.x - slack &&
    visible.y >= area.y - slack &&
    visible.x + visible.width <= area.x + area.width + slack &&
    visible.y + visible.height <= area.y + area.height + slack
  );
}

/** The part in view (`visible`) of a page about to be drawn whole in
 * `wholePixels` at `renderScale`, to draw first so that the view is sharp in a
 * fraction of the whole's time: the visible part itself, on whole device
 * pixels; null when the whole is not much larger. */
export function firstPart(
  visible: PagePart,
  base: { width: number; height: number },
  renderScale: number,
  wholePixels: number,
): DetailArea | null {
  const area = detailArea(visible, base, renderScale, 0);
  const { width, height } = detailPixels(area);
  return wholePixels >= PART_FIRST_RATIO * width * height ? area : null;
}
