// The page column of one opened document. Every page is laid out at its final
// size as soon as its size is known, so the scroll bar is right and every
// layer accepts items at once; pictures are drawn lazily, near the view, one
// at a time, and canvases far from the view are given back.
import type { PageContext } from "../context";
import { pageRegionName } from "../core/accessibleNames";
import { effectivePixelRatio, fitWidth, pageGeometry, px, wholePixels } from "./model/layout";
import {
  canvasBudget,
  nextPageToDraw,
  pagesToRelease,
  touch,
  visibleRange,
  wantedPages,
  type PageState,
} from "./model/renderQueue";
import { errorText } from "../errors";
import { readPageFields } from "./formFields";
import { type PDFDocumentLoadingTask, type PDFPageProxy, type RenderTask } from "./pdfjs";

/** Pages asked of pdf.js together while laying out; they are placed in order. */
const LAYOUT_BATCH = 200;
/** Documents with at least this many pages report layout progress. */
const PROGRESS_FROM = 50;

/** Thrown into an opening that a newer one has replaced; its caller stays silent. */
export class OpeningAbandoned extends Error {
  override name = "OpeningAbandoned";
}

interface PageView {
  proxy: PDFPageProxy;
  wrapper: HTMLDivElement;
  canvas: HTMLCanvasElement;
  layer: HTMLDivElement;
  baseWidth: number;
  state: PageState;
}

/** The page column: the context it draws in, the document it shows, and the
 * one being loaded to take its place. */
interface Column {
  ctx: PageContext;
  shown: Session | null;
  loading: Session | null;
}

interface Session {
  column: Column;
  task: PDFDocumentLoadingTask;
  views: PageView[];
  width: number;
  dpr: number;
  /** The one rendering in flight, if any. */
  current: RenderTask | null;
  /** Drawn pages, least recently shown first. */
  recent: number[];
  /** Set once the opening has ended: replaced, abandoned, or failed. */
  ended: boolean;
  /** Every page laid out. */
  complete: boolean;
  onScroll: () => void;
}

/** Milestones of an opening, as User Timing marks ("velloria:bytes" when the
 * file's bytes arrive, "velloria:loaded" when pdf.js has the document,
 * "velloria:first-page", "velloria:laid-out"), for
 * benchmarks; each opening's marks replace the previous ones. */
export function markOpening(milestone: "bytes" | "loaded" | "laid-out" | "first-page"): void {
  const name = `velloria:${milestone}`;
  performance.clearMarks(name);
  performance.mark(name);
}

function isCancelled(e: unknown): boolean {
  return (e as { name?: unknown } | null)?.name === "RenderingCancelledException";
}

/** Ends an opening: no more layout or drawing; its document is freed in the
 * worker, and a worker that may still be busy with it (an opening abandoned
 * half-way) is no longer used for the next one. */
function endSession(s: Session, workerIdle = s.complete): void {
  if (s.ended) return;
  s.ended = true;
  s.current?.cancel();
  s.current = null;
  s.column.ctx.els.viewport.removeEventListener("scroll", s.onScroll);
  window.removeEventListener("resize", s.onScroll);
  s.column.ctx.pdf.release(s.task, !workerIdle);
  if (s.column.loading === s) s.column.loading = null;
}

function checkCurrent(s: Session): void {
  if (s !== s.column.shown && s !== s.column.loading) throw new OpeningAbandoned();
}

/** The failure to report for a rejected wait: none when the opening was
 * abandoned. */
function failure(s: Session, e: unknown): never {
  checkCurrent(s);
  endSession(s, true); // the worker is done with the document
  throw e;
}

export interface DocumentView {
  /** Loads the document and draws its first page; only then calls `replace`
   * and puts the document in place of the one shown: a fresh column, laid out
   * page by page. Resolves once every page is laid out. Rejects with the
   * library's error when the document cannot be loaded or its first page
   * cannot be drawn (the document shown stays, and `replace` is not called),
   * and with `OpeningAbandoned` when a newer opening takes over. `bytes` are
   * not altered. Announces "document-reset" right after `replace`, then
   * "page-laid-out" for each page in order. Resolves with the page count. */
  render(bytes: Uint8Array, password: string, replace: () => void): Promise<number>;
}

export function createDocumentView(ctx: PageContext): DocumentView {
  const column: Column = { ctx, shown: null, loading: null };
  return {
    render: (bytes, password, replace) => renderDocument(column, bytes, password, replace),
  };
}

async function renderDocument(
  column: Column,
  bytes: Uint8Array,
  password: string,
  replace: () => void,
): Promise<number> {
  const { els, events, status } = column.ctx;
  // One opening loads at a time: the newer one takes over.
  if (column.loading) endSession(column.loading);
  const s: Session = {
    column,
    task: column.ctx.pdf.load(bytes, password),
    views: [],
    width: 0,
    dpr: 1,
    current: null,
    recent: [],
    ended: false,
    complete: false,
    onScroll: () => schedule(s),
  };
  column.loading = s;

  const doc = await s.task.promise.catch((e: unknown) => failure(s, e));
  checkCurrent(s);
  markOpening("loaded");
  s.dpr = effectivePixelRatio(window.devicePixelRatio);
  // The width the column will have once the shown document's pages are gone:
  // the viewport (which has no border) without a scroll bar.
  s.width = fitWidth(els.viewport.offsetWidth);
  const count = doc.numPages;
  // The first page is drawn before anything on screen changes, so a document
  // that cannot be shown leaves the one shown as it was.
  let first: HTMLDivElement | null = null;
  if (count > 0) {
    const proxy = await doc.getPage(1).catch((e: unknown) => failure(s, e));
    checkCurrent(s);
    first = layOutPage(s, proxy, count);
    await drawFirstPage(s);
  }

  if (column.shown) endSession(column.shown);
  column.shown = s;
  column.loading = null;
  replace();
  els.pages.replaceChildren(...(first ? [first] : []));
  els.viewport.scrollTop = 0;
  events.emit("document-reset");
  els.viewport.addEventListener("scroll", s.onScroll, { passive: true });
  window.addEventListener("resize", s.onScroll);
  if (first) {
    events.emit("page-laid-out", { pageIndex: 0, layer: s.views[0].layer });
    readFields(s, 0);
    markOpening("first-page");
    schedule(s);
  }

  let next = 2;
  while (next <= count) {
    const last = Math.min(count, next + LAYOUT_BATCH - 1);
    const numbers = Array.from({ length: last - next + 1 }, (_, i) => next + i);
    const proxies = await Promise.all(numbers.map((n) => doc.getPage(n))).catch((e: unknown) =>
      failure(s, e),
    );
    checkCurrent(s);
    const batch = document.createDocumentFragment();
    const firstIndex = s.views.length;
    for (const proxy of proxies) batch.append(layOutPage(s, proxy, count));
    els.pages.append(batch);
    for (let i = firstIndex; i < s.views.length; i++) {
      events.emit("page-laid-out", { pageIndex: i, layer: s.views[i].layer });
      readFields(s, i);
    }
    schedule(s);
    next = last + 1;
    if (count >= PROGRESS_FROM && next <= count) {
      status.show(`Laying out pages… ${s.views.length} / ${count}`);
    }
  }
  markOpening("laid-out");
  s.complete = true;
  return count;
}

/** Reads a laid-out page's form widgets, kept only while its document is shown. */
function readFields(s: Session, index: number): void {
  void readPageFields(
    s.column.ctx,
    index,
    s.views[index].proxy,
    () => !s.ended && s === s.column.shown,
  );
}

/** Draws the first page of an opening not yet shown; rejects with the
 * library's error when it cannot be drawn. */
async function drawFirstPage(s: Session): Promise<void> {
  const view = s.views[0];
  view.state = "drawing";
  const task = startDrawing(s, view);
  try {
    await task.promise;
  } catch (e) {
    clearCanvas(view);
    failure(s, e);
  } finally {
    if (s.current === task) s.current = null;
  }
  checkCurrent(s);
  view.state = "drawn";
  view.wrapper.dataset.rendered = "true";
  s.recent = [0];
}

/** Builds one page's wrapper (canvas, then layer) at its final CSS size. The
 * canvas stays empty until the page is drawn. A screen reader finds the page as
 * a region named by its number, holding its items. */
function layOutPage(s: Session, proxy: PDFPageProxy, pageCount: number): HTMLDivElement {
  const base = proxy.getViewport({ scale: 1 });
  const geometry = pageGeometry(base.width, base.height, s.width, s.dpr);
  const wrapper = document.createElement("div");
  wrapper.className = "page";
  wrapper.setAttribute("role", "region");
  wrapper.setAttribute("aria-label", pageRegionName(s.views.length, pageCount));
  wrapper.style.width = px(geometry.cssWidth);
  wrapper.style.height = px(geometry.cssHeight);
  const canvas = document.createElement("canvas");
  canvas.width = 0;
  canvas.height = 0;
  canvas.style.width = px(geometry.cssWidth);
  canvas.style.height = px(geometry.cssHeight);
  const layer = document.createElement("div");
  layer.className = "layer";
  wrapper.append(canvas, layer);
  s.views.push({ proxy, wrapper, canvas, layer, baseWidth: base.width, state: "blank" });
  return wrapper;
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

/** Starts the next wanted drawing unless one is under way. */
function schedule(s: Session): void {
  if (s.ended || s.current || s.views.length === 0) return;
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

/** Starts drawing the page at the session's width into its canvas. */
function startDrawing(s: Session, view: PageView): RenderTask {
  const viewport = view.proxy.getViewport({ scale: (s.width / view.baseWidth) * s.dpr });
  const { canvas } = view;
  canvas.width = wholePixels(viewport.width);
  canvas.height = wholePixels(viewport.height);
  const task = view.proxy.render({
    canvas,
    canvasContext: canvas.getContext("2d")!,
    viewport,
  });
  s.current = task;
  return task;
}

async function drawPage(s: Session, index: number): Promise<void> {
  const view = s.views[index];
  view.state = "drawing";
  const task = startDrawing(s, view);
  try {
    await task.promise;
    if (s.ended) return;
    view.state = "drawn";
    view.wrapper.dataset.rendered = "true";
    s.recent = touch(s.recent, [index]);
  } catch (e) {
    if (s.ended || isCancelled(e)) {
      view.state = "blank";
      clearCanvas(view);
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

function clearCanvas(view: PageView): void {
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
