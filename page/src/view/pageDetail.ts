// The sharp part of a page drawn whole at a lower resolution (its canvas would
// pass the pixel limit): the part in view, and some way around it, drawn at
// the full scale into a canvas laid over the whole one. Placed in fractions of
// the page, it stays on its part of the page, stretched, through a zoom step
// until drawn again; it is given back as soon as its page leaves the view.
// A page much larger than the view (zoomed in) gets one before it is drawn
// whole, of just the part in view: the view is sharp in a fraction of the time
// the whole page takes, and the whole, once drawn, takes its place.
import type { PageView, Session } from "./column";
import { backingStore, canvasBytes } from "./model/canvasBudget";
import { DRAWING_MODE } from "./pdfjs";
import {
  detailArea,
  detailCovers,
  detailPixels,
  firstPart,
  visiblePart,
  type DetailArea,
} from "./model/detailArea";
import type { RenderTask } from "./pdfjs";
import { forgetUnder, renderKeepingUnder } from "./underWidgets";

/** The part of the page shown in the viewport now, in page units. */
function shownPart(s: Session, view: PageView) {
  const vp = s.column.ctx.els.viewport;
  const frame = vp.getBoundingClientRect();
  const left = frame.left + vp.clientLeft;
  const top = frame.top + vp.clientTop;
  const view_ = { left, top, right: left + vp.clientWidth, bottom: top + vp.clientHeight };
  return visiblePart(view.wrapper.getBoundingClientRect(), view_, view.scale);
}

/** The sharp part page `index` needs now, or null when it needs none: its
 * whole canvas is at its full scale, or the part it has covers the view. */
export function detailWanted(s: Session, index: number): DetailArea | null {
  const view = s.views[index];
  const renderScale = view.scale * s.dpr;
  if (!backingStore(view.base, renderScale).reduced) return null;
  const visible = shownPart(s, view);
  if (!visible || detailCovers(view.detailArea, visible, renderScale)) return null;
  return detailArea(visible, view.base, renderScale);
}

/** The part in view to draw first of page `index`, in view and about to be
 * drawn whole at its scale now (blank, or showing an older picture
 * stretched), or null when it needs none: the whole is not much larger, or a
 * part drawn at this scale covers the view already. */
export function firstPartWanted(s: Session, index: number): DetailArea | null {
  const view = s.views[index];
  if (view.state !== "blank" && view.state !== "stale") return null;
  const renderScale = view.scale * s.dpr;
  const visible = shownPart(s, view);
  if (!visible || detailCovers(view.detailArea, visible, renderScale)) return null;
  const store = backingStore(view.base, renderScale);
  return firstPart(visible, view.base, renderScale, store.width * store.height);
}

export function detailBytes(area: DetailArea | null): number {
  return area ? canvasBytes(detailPixels(area)) : 0;
}

/** Starts drawing `area` of the page; the canvas takes the place of the
 * page's earlier sharp part once drawn (`finish`). */
export function startDetail(
  s: Session,
  view: PageView,
  area: DetailArea,
): { task: RenderTask; finish: () => void } {
  const { width, height } = detailPixels(area);
  const canvas = document.createElement("canvas");
  canvas.className = "detail";
  canvas.setAttribute("aria-hidden", "true");
  canvas.width = width;
  canvas.height = height;
  const { renderScale } = area;
  const task = renderKeepingUnder(view.proxy, {
    canvas,
    canvasContext: canvas.getContext("2d")!,
    viewport: view.proxy.getViewport({ scale: renderScale }),
    transform: [1, 0, 0, 1, -area.x * renderScale, -area.y * renderScale],
    // Widgets shown by editors are left out here as on the whole page.
    annotationMode: DRAWING_MODE,
  });
  s.current = task;
  const finish = () => {
    const percent = (part: number, whole: number) => `${(part / whole) * 100}%`;
    canvas.style.left = percent(area.x, view.base.width);
    canvas.style.top = percent(area.y, view.base.height);
    canvas.style.width = percent(area.width, view.base.width);
    canvas.style.height = percent(area.height, view.base.height);
    if (view.detail) view.detail.replaceWith(canvas);
    else view.canvas.after(canvas);
    dropDetail(view);
    view.detail = canvas;
    view.detailArea = area;
  };
  return { task, finish };
}

/** Gives back the page's sharp part, if it has one. */
export function dropDetail(view: PageView): void {
  view.detailArea = null;
  if (!view.detail) return;
  forgetUnder(view.detail);
  view.detail.width = 0;
  view.detail.height = 0;
  view.detail.remove();
  view.detail = null;
}
