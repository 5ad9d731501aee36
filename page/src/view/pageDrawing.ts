// Drawing the pages of the column: lazily, near the view, one at a time, each
// into a new canvas that takes the old one's place when done (a page drawn at
// another zoom stays shown, stretched, meanwhile); canvases far from the view
// are given back.
import { errorText } from "../errors";
import type { PageView, Session } from "./column";
import { wholePixels } from "./model/layout";
import {
  canvasBudget,
  nextPageToDraw,
  pagesToRelease,
  touch,
  visibleRange,
  wantedPages,
} from "./model/renderQueue";
import type { RenderTask } from "./pdfjs";

function isCancelled(e: unknown): boolean {
  return (e as { name?: unknown } | null)?.name === "RenderingCancelledException";
}

/** The pages the view wants drawn now, visible ones first. */
function wanted(s: Session): number[] {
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
  return wantedPages(range, views.length);
}

/** An empty canvas; the style sheet stretches it over its page. */
export function blankCanvas(): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = 0;
  canvas.height = 0;
  return canvas;
}

/** Starts the next wanted drawing unless one is under way or zoom steps are
 * still coming. */
export function schedule(s: Session): void {
  if (s.ended || s.current || s.views.length === 0) return;
  const wait = s.quietUntil - performance.now();
  if (wait > 0) {
    clearTimeout(s.quietTimer);
    s.quietTimer = setTimeout(() => schedule(s), wait);
    return;
  }
  const want = wanted(s);
  s.recent = touch(
    s.recent,
    want.filter((i) => s.views[i].state === "drawn"),
  );
  const next = nextPageToDraw(want, (i) => s.views[i].state);
  if (next === null) return;
  // Make room first, so drawn pages and the one being drawn stay in budget.
  releaseFarPages(s, want, canvasBudget(want) - 1);
  void drawPage(s, next);
}

/** Starts drawing the page at its scale into a new canvas, which takes the
 * place of the one shown once it is drawn (`finish`), so a page drawn at
 * another zoom stays shown meanwhile. */
export function startDrawing(s: Session, view: PageView): { task: RenderTask; finish: () => void } {
  const renderScale = view.scale * s.dpr;
  const viewport = view.proxy.getViewport({ scale: renderScale });
  const canvas = blankCanvas();
  canvas.width = wholePixels(viewport.width);
  canvas.height = wholePixels(viewport.height);
  const task = view.proxy.render({
    canvas,
    canvasContext: canvas.getContext("2d")!,
    viewport,
  });
  s.current = task;
  const finish = () => {
    clearCanvas(view);
    view.canvas.replaceWith(canvas);
    view.canvas = canvas;
    view.drawnAt = renderScale;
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
    // A zoom step may have come while the drawing ended: then it is stale already.
    view.state = view.drawnAt === view.scale * s.dpr ? "drawn" : "stale";
    view.wrapper.dataset.rendered = "true";
    s.recent = touch(s.recent, [index]);
  } catch (e) {
    if (s.ended || isCancelled(e)) {
      // Cancelled by a zoom step: the picture it had stays, stretched.
      view.state = stale && !s.ended ? "stale" : "blank";
      if (view.state === "blank") clearCanvas(view);
      return;
    }
    view.state = "failed";
    clearCanvas(view);
    view.wrapper.dataset.rendered = "failed";
    console.error(e);
    s.column.ctx.status.show(`Could not draw page ${index + 1}: ${errorText(e)}`, "error");
  } finally {
    if (s.current === task) s.current = null;
    schedule(s);
  }
}

export function clearCanvas(view: PageView): void {
  view.canvas.width = 0;
  view.canvas.height = 0;
  delete view.wrapper.dataset.rendered;
}

/** Gives back drawn canvases beyond `budget`, least recently shown first,
 * never one the view wants. */
function releaseFarPages(s: Session, want: number[], budget: number): void {
  const release = pagesToRelease(s.recent, new Set(want), budget);
  if (release.length === 0) return;
  const gone = new Set(release);
  s.recent = s.recent.filter((i) => !gone.has(i));
  for (const i of release) {
    const view = s.views[i];
    view.state = "blank";
    clearCanvas(view);
    view.proxy.cleanup();
  }
}
