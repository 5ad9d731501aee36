// Drawing the pages of the column: lazily, near the view, one at a time, each
// into a new canvas that takes the old one's place when done (a page drawn at
// another zoom stays shown, stretched, meanwhile). The drawn canvases are
// kept within a budget of bytes, those far from the view given back first, and
// a page too large for one canvas is drawn whole at a lower resolution, with
// the part in view drawn sharp over it (pageDetail.ts).
import { errorText } from "../errors";
import type { PageView, Session } from "./column";
import { backingStore, byteBudget, canvasBytes, pagesToRelease } from "./model/canvasBudget";
import type { DetailArea } from "./model/detailArea";
import { nextPageToDraw, touch, visibleRange, wantedPages } from "./model/renderQueue";
import { markFarPages } from "./farPages";
import { detailBytes, detailWanted, dropDetail, firstPartWanted, startDetail } from "./pageDetail";
import { DRAWING_MODE, type RenderTask } from "./pdfjs";
import { forgetUnder, renderKeepingUnder } from "./underWidgets";

function isCancelled(e: unknown): boolean {
  return (e as { name?: unknown } | null)?.name === "RenderingCancelledException";
}

/** The pages the view wants drawn now, visible ones first, and how many of
 * them are visible. */
function wanted(s: Session): { want: number[]; visible: number } {
  const vp = s.column.ctx.els.viewport;
  const views = s.views;
  let range = visibleRange(
    views.length,
    (i) => {
      const w = views[i].wrapper;
      return [w.offsetTop, w.offsetTop + w.offsetHeight];
    },
    vp.scrollTop,
    vp.scrollTop + vp.clientHeight,
  );
  // A view that shows no page (no height, or only a gap) still draws the next one.
  if (range.last < range.first && views.length > 0) {
    const page = Math.min(range.first, views.length - 1);
    range = { first: page, last: page };
  }
  return { want: wantedPages(range, views.length), visible: range.last - range.first + 1 };
}

/** An empty canvas; the style sheet stretches it over its page. */
export function blankCanvas(): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = 0;
  canvas.height = 0;
  return canvas;
}

/** Starts the next wanted drawing unless one is under way or zoom steps are
 * still coming: the part in view of pages in view much larger than it, the
 * pages in view, then the sharp part of those drawn at a lower resolution,
 * then the pages ahead. */
export function schedule(s: Session): void {
  if (s.ended || s.views.length === 0) return;
  markFarPages(s);
  if (s.current) return;
  const wait = s.quietUntil - performance.now();
  if (wait > 0) {
    clearTimeout(s.quietTimer);
    s.quietTimer = setTimeout(() => schedule(s), wait);
    return;
  }
  const { want, visible } = wanted(s);
  const shown = want.slice(0, visible);
  // A page out of view needs no sharp part.
  const inView = new Set(shown);
  for (const i of s.recent) if (!inView.has(i)) dropDetail(s.views[i]);
  s.recent = touch(
    s.recent,
    want.filter((i) => s.views[i].state === "drawn"),
  );
  const next = nextPageToDraw(want, (i) => s.views[i].state);
  const detail =
    nextFirstPart(s, shown) ??
    (next === null || want.indexOf(next) >= visible ? nextDetail(s, shown) : null);
  if (next === null && detail === null) return;
  // Make room first, so drawn pages and the one being drawn stay in budget; a
  // page ahead of the view is drawn only if there is room for it.
  // A page in view holds the sharp part it has or the one it is to get.
  const detailOf = (i: number) => detailWanted(s, i) ?? s.views[i].detailArea;
  const storeBytes = (i: number) => canvasBytes(storeOf(s, s.views[i])) + detailBytes(detailOf(i));
  const budget = byteBudget(shown.map(storeBytes));
  const incoming = detail ? detailBytes(detail.area) : storeBytes(next!);
  const bytesOf = (i: number) =>
    canvasBytes(s.views[i].canvas) + detailBytes(s.views[i].detailArea);
  const release = pagesToRelease(s.recent, bytesOf, new Set(want), budget, incoming);
  const kept = s.recent.reduce((sum, i) => sum + bytesOf(i), 0);
  const freed = release.reduce((sum, i) => sum + bytesOf(i), 0);
  if (detail) {
    releasePages(s, release);
    void drawDetail(s, detail.index, detail.area);
    return;
  }
  const ahead = want.indexOf(next!) >= visible;
  if (ahead && kept - freed - bytesOf(next!) + incoming > budget) return;
  releasePages(s, release);
  void drawPage(s, next!);
}

/** The first page in view to be drawn whole whose part in view is drawn first. */
function nextFirstPart(s: Session, shown: readonly number[]) {
  for (const index of shown) {
    const area = firstPartWanted(s, index);
    if (area) return { index, area };
  }
  return null;
}

/** The first page in view, drawn whole at its scale, that needs a sharp part. */
function nextDetail(s: Session, shown: readonly number[]) {
  for (const index of shown) {
    if (s.views[index].state !== "drawn") continue;
    const area = detailWanted(s, index);
    if (area) return { index, area };
  }
  return null;
}

async function drawDetail(s: Session, index: number, area: DetailArea): Promise<void> {
  const view = s.views[index];
  const { task, finish } = startDetail(s, view, area);
  try {
    await task.promise;
    if (s.ended) return;
    finish();
    // A page not drawn whole yet holds its part: given back like a drawn page.
    s.recent = touch(s.recent, [index]);
  } catch (e) {
    // Cancelled by a zoom step, or not drawable: the page stays drawn whole,
    // at its lower resolution (a part that cannot be drawn is not tried again
    // until the view moves past it).
    if (!s.ended && !isCancelled(e)) {
      console.error(e);
      dropDetail(view);
      view.detailArea = area;
    }
  } finally {
    if (s.current === task) s.current = null;
    schedule(s);
  }
}

/** Starts drawing the page at its scale into a new canvas, which takes the
 * place of the one shown once it is drawn (`finish`), so a page drawn at
 * another zoom stays shown meanwhile. */
export function startDrawing(s: Session, view: PageView): { task: RenderTask; finish: () => void } {
  const renderScale = view.scale * s.dpr;
  const store = storeOf(s, view);
  const viewport = view.proxy.getViewport({ scale: store.renderScale });
  const canvas = blankCanvas();
  canvas.width = store.width;
  canvas.height = store.height;
  const task = renderKeepingUnder(view.proxy, {
    canvas,
    canvasContext: canvas.getContext("2d")!,
    viewport,
    annotationMode: DRAWING_MODE,
  });
  s.current = task;
  const finish = () => {
    clearCanvas(view);
    view.canvas.replaceWith(canvas);
    view.canvas = canvas;
    view.drawnAt = renderScale;
    // Drawn whole at its full scale, the page needs no sharp part over it.
    if (!store.reduced) dropDetail(view);
  };
  return { task, finish };
}

async function drawPage(s: Session, index: number): Promise<void> {
  const view = s.views[index];
  const stale = view.state === "stale";
  view.state = "drawing";
  const { task, finish } = startDrawing(s, view);
  try {
    await task.promise;
    if (s.ended) return;
    finish();
    // A zoom step may have come while the drawing ended, or a widget changed:
    // then it is stale already.
    view.state = view.drawnAt === view.scale * s.dpr && !s.redraw.delete(index) ? "drawn" : "stale";
    view.wrapper.dataset.rendered = "true";
    s.recent = touch(s.recent, [index]);
  } catch (e) {
    s.redraw.delete(index);
    if (s.ended || isCancelled(e)) {
      // Cancelled by a zoom step: the picture it had stays, stretched.
      view.state = stale && !s.ended ? "stale" : "blank";
      if (view.state === "blank") clearCanvas(view);
      return;
    }
    view.state = "failed";
    clearCanvas(view);
    dropDetail(view);
    view.wrapper.dataset.rendered = "failed";
    console.error(e);
    s.column.ctx.status.show(`Could not draw page ${index + 1}: ${errorText(e)}`, "error");
  } finally {
    if (s.current === task) s.current = null;
    schedule(s);
  }
}

/** The backing store a page gets at its scale now: at most the pixel limit. */
function storeOf(s: Session, view: PageView) {
  return backingStore(view.base, view.scale * s.dpr);
}

export function clearCanvas(view: PageView): void {
  forgetUnder(view.canvas);
  view.canvas.width = 0;
  view.canvas.height = 0;
  delete view.wrapper.dataset.rendered;
}

/** Gives back the canvases of `release`. */
function releasePages(s: Session, release: number[]): void {
  if (release.length === 0) return;
  const gone = new Set(release);
  s.recent = s.recent.filter((i) => !gone.has(i));
  for (const i of release) {
    const view = s.views[i];
    view.state = "blank";
    clearCanvas(view);
    dropDetail(view);
    view.proxy.cleanup();
  }
}
