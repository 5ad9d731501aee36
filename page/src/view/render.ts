// The page column of one opened document. Every page is laid out at its final
// size as soon as its size is known, so the scroll bar is right and every
// layer accepts items at once; pictures are drawn lazily, near the view, one
// at a time, and canvases far from the view are given back. A zoom step or a
// window that changes size lays every page out again at once (its old picture
// stretched) and draws the pages in view sharp again once the steps pause.
import type { PageContext } from "../context";
import { pageRegionName } from "../core/accessibleNames";
import { effectivePixelRatio, px, scaledGeometry, wholePixels } from "./model/layout";
import { FIT_WIDTH, type ZoomMode } from "../core/zoomMode";
import { anchoredScroll, pageScale, percentOf, type ViewportBox } from "./model/zoom";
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
import { setPageScale } from "../pageScale";
import { type PDFDocumentLoadingTask, type PDFPageProxy, type RenderTask } from "./pdfjs";

/** Pages asked of pdf.js together while laying out; they are placed in order. */
const LAYOUT_BATCH = 200;
/** Documents with at least this many pages report layout progress. */
const PROGRESS_FROM = 50;

/** Quiet time after the last zoom step or resize before the pages in view are
 * drawn sharp again, ms (pdf.js waits 400 too). */
const REDRAW_DELAY_MS = 400;

/** Thrown into an opening that a newer one has replaced; its caller stays silent. */
export class OpeningAbandoned extends Error {
  override name = "OpeningAbandoned";
}

interface PageView {
  proxy: PDFPageProxy;
  wrapper: HTMLDivElement;
  canvas: HTMLCanvasElement;
  layer: HTMLDivElement;
  /** The page as shown at scale 1: page units. */
  base: { width: number; height: number };
  /** CSS px per page unit as laid out now. */
  scale: number;
  /** The canvas's render scale (scale × dpr when it was drawn). */
  drawnAt: number;
  state: PageState;
}

/** The page column: the context it draws in, the document it shows, and the
 * one being loaded to take its place. */
interface Column {
  ctx: PageContext;
  shown: Session | null;
  loading: Session | null;
  /** The zoom every document is shown at; it stays for the next one. */
  mode: ZoomMode;
  /** The viewport's box the pages were last laid out for. */
  box: ViewportBox;
}

interface Session {
  column: Column;
  task: PDFDocumentLoadingTask;
  views: PageView[];
  dpr: number;
  /** No drawing starts before this time (performance.now()): zoom steps
   * follow one another without drawing each. */
  quietUntil: number;
  quietTimer: ReturnType<typeof setTimeout> | undefined;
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
  clearTimeout(s.quietTimer);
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
  /** The zoom now: its mode and the percentage the page in view is shown at
   * (null with no document shown). */
  zoom(): ZoomState;
  /** Shows the pages at `mode`, keeping the point under the window point
   * `anchor` where it is, or else the top of the view (the place being read).
   * Announces "zoom-changed". */
  setZoom(mode: ZoomMode, anchor?: { x: number; y: number }): void;
}

export interface ZoomState {
  mode: ZoomMode;
  percent: number | null;
}

export function createDocumentView(ctx: PageContext): DocumentView {
  const column: Column = {
    ctx,
    shown: null,
    loading: null,
    mode: FIT_WIDTH,
    box: { width: 0, height: 0 },
  };
  // The window's size changes the viewport's; fit modes follow it.
  new ResizeObserver(() => onViewportResized(column)).observe(ctx.els.viewport);
  return {
    render: (bytes, password, replace) => renderDocument(column, bytes, password, replace),
    zoom: () => zoomState(column),
    setZoom: (mode, anchor) => setZoom(column, mode, anchor),
  };
}

function viewportBox(column: Column): ViewportBox {
  const vp = column.ctx.els.viewport;
  // The width without a scroll bar's share (the column may have none yet),
  // as the opening's fit width has always been measured.
  return { width: vp.offsetWidth, height: vp.clientHeight };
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
    dpr: 1,
    quietUntil: 0,
    quietTimer: undefined,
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
  column.box = viewportBox(column);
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
  els.viewport.scrollLeft = 0;
  events.emit("document-reset");
  els.viewport.addEventListener("scroll", s.onScroll, { passive: true });
  window.addEventListener("resize", s.onScroll);
  if (first) {
    events.emit("page-laid-out", laidOut(s, 0));
    markOpening("first-page");
    schedule(s);
  }
  announceZoom(column);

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
      events.emit("page-laid-out", laidOut(s, i));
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

function laidOut(s: Session, pageIndex: number) {
  const { layer, base } = s.views[pageIndex];
  return { pageIndex, layer, size: { width: base.width, height: base.height } };
}

/** Draws the first page of an opening not yet shown; rejects with the
 * library's error when it cannot be drawn. */
async function drawFirstPage(s: Session): Promise<void> {
  const view = s.views[0];
  view.state = "drawing";
  const { task, finish } = startDrawing(s, view);
  try {
    await task.promise;
    finish();
  } catch (e) {
    clearCanvas(view);
    failure(s, e);
  } finally {
    if (s.current === task) s.current = null;
  }
  checkCurrent(s);
  view.state = view.drawnAt === view.scale * s.dpr ? "drawn" : "stale";
  view.wrapper.dataset.rendered = "true";
  s.recent = [0];
}

/** Builds one page's wrapper (canvas, then layer) at its final CSS size. The
 * canvas stays empty until the page is drawn. A screen reader finds the page as
 * a region named by its number, holding its items. */
function layOutPage(s: Session, proxy: PDFPageProxy, pageCount: number): HTMLDivElement {
  const base = proxy.getViewport({ scale: 1 });
  const scale = pageScale(s.column.mode, base, s.column.box);
  const geometry = scaledGeometry(base.width, base.height, scale, s.dpr);
  const wrapper = document.createElement("div");
  wrapper.className = "page";
  wrapper.setAttribute("role", "region");
  wrapper.setAttribute("aria-label", pageRegionName(s.views.length, pageCount));
  wrapper.style.width = px(geometry.cssWidth);
  wrapper.style.height = px(geometry.cssHeight);
  setPageScale(wrapper, geometry.scale);
  const canvas = blankCanvas();
  const layer = document.createElement("div");
  layer.className = "layer";
  wrapper.append(canvas, layer);
  s.views.push({
    proxy,
    wrapper,
    canvas,
    layer,
    base: { width: base.width, height: base.height },
    scale,
    drawnAt: 0,
    state: "blank",
  });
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

/** An empty canvas; the style sheet stretches it over its page. */
function blankCanvas(): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = 0;
  canvas.height = 0;
  return canvas;
}

/** Starts the next wanted drawing unless one is under way or zoom steps are
 * still coming. */
function schedule(s: Session): void {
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
function startDrawing(s: Session, view: PageView): { task: RenderTask; finish: () => void } {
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

function zoomState(column: Column): ZoomState {
  const s = column.shown;
  if (!s || s.views.length === 0) return { mode: column.mode, percent: null };
  return { mode: column.mode, percent: percentOf(s.views[pageInView(s)].scale) };
}

function announceZoom(column: Column): void {
  column.ctx.events.emit("zoom-changed", zoomState(column));
}

function setZoom(column: Column, mode: ZoomMode, anchor?: { x: number; y: number }): void {
  column.mode = mode;
  const s = column.shown;
  if (s) relayOut(s, anchor);
  announceZoom(column);
}

function onViewportResized(column: Column): void {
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
}
