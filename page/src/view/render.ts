// The page column of one opened document. Every page is laid out at its final
// size (the zoom's scale, model/zoom.ts) as soon as its size is known, so the
// scroll bar is right and every layer accepts items at once; pictures are
// drawn lazily (pageDrawing.ts). A zoom step or a viewport of another size lays
// the pages out again (zoomLayout.ts).
import type { PageContext } from "../context";
import { pageRegionName } from "../core/accessibleNames";
import { FIT_WIDTH, type ZoomMode } from "../core/zoomMode";
import { setPageScale } from "../pageScale";
import { viewportBox, type Column, type Session } from "./column";
import { effectivePixelRatio, px, scaledGeometry } from "./model/layout";
import { pageScale } from "./model/zoom";
import { blankCanvas, clearCanvas, schedule, startDrawing } from "./pageDrawing";
import { hideDrawn } from "./underWidgets";
import { pageAnnotations, readPageFields } from "./formFields";
import { type PDFPageProxy } from "./pdfjs";
import {
  currentPage,
  goToPage,
  scrollByPageKey,
  type PageKey,
  type PagePlace,
} from "./pageNavigation";
import { announceZoom, onViewportResized, setZoom, zoomState, type ZoomState } from "./zoomLayout";

export type { PageKey, PagePlace, ZoomState };

/** Pages asked of pdf.js together while laying out; they are placed in order. */
const LAYOUT_BATCH = 200;
/** Documents with at least this many pages report layout progress. */
const PROGRESS_FROM = 50;

/** Thrown into an opening that a newer one has replaced; its caller stays silent. */
export class OpeningAbandoned extends Error {
  override name = "OpeningAbandoned";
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
  /** The page most in view and the page count, or null with no document shown. */
  page(): PagePlace | null;
  /** Shows page `index` (zero-based) from its top; false when the document
   * shown has no such page laid out. */
  goToPage(index: number): boolean;
  /** Scrolls as a page key asks: by pages, or by screens through a page
   * taller than the view; Home and End to the ends. */
  pageKey(key: PageKey): void;
  /** Tells the drawing how widgets of a page show (pdf.js storage entries by
   * the widget's viewer id: `{noView: true}` for a widget drawn over the
   * canvas, `{value}` for a box's state); the page is drawn again off-screen
   * and takes the old picture's place when done, unless it only hides widgets
   * whose background was kept when it was drawn. */
  setWidgetStorage(pageIndex: number, entries: readonly WidgetStorage[]): void;
}

export interface WidgetStorage {
  id: string;
  value: Record<string, unknown>;
}

function setWidgetStorage(
  column: Column,
  pageIndex: number,
  entries: readonly WidgetStorage[],
): void {
  const s = column.shown;
  const view = s?.views[pageIndex];
  if (!s || !view || entries.length === 0) return;
  void s.task.promise.then((doc) => {
    if (s.ended) return;
    for (const { id, value } of entries) doc.annotationStorage.setValue(id, value);
    // A widget the page starts drawing itself leaves the canvas at once by
    // what lies under it, kept when the page was drawn; anything else (or
    // a widget whose part was not kept) draws the page again.
    const hiding = entries.every(
      (e) => e.value.noView === true && Object.keys(e.value).length === 1,
    );
    const canvases = view.detail ? [view.canvas, view.detail] : [view.canvas];
    if (
      hiding &&
      view.state === "drawn" &&
      hideDrawn(
        canvases,
        entries.map((e) => e.id),
      )
    )
      return;
    if (view.state === "drawn") view.state = "stale";
    else if (view.state === "drawing") s.redraw.add(pageIndex);
    schedule(s);
  });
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
    page: () => currentPage(column),
    goToPage: (index) => goToPage(column, index),
    pageKey: (key) => scrollByPageKey(column, key),
    setWidgetStorage: (pageIndex, entries) => setWidgetStorage(column, pageIndex, entries),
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
    count: 0,
    dpr: 1,
    quietUntil: 0,
    quietTimer: undefined,
    current: null,
    recent: [],
    ended: false,
    complete: false,
    onScroll: () => schedule(s),
    redraw: new Set(),
  };
  column.loading = s;

  const doc = await s.task.promise.catch((e: unknown) => failure(s, e));
  checkCurrent(s);
  markOpening("loaded");
  s.dpr = effectivePixelRatio(window.devicePixelRatio);
  column.box = viewportBox(column);
  const count = doc.numPages;
  s.count = count;
  // The first page is drawn before anything on screen changes, so a document
  // that cannot be shown leaves the one shown as it was.
  let first: HTMLDivElement | null = null;
  let firstAnnotations: Promise<unknown[]> | undefined;
  if (count > 0) {
    const proxy = await doc.getPage(1).catch((e: unknown) => failure(s, e));
    checkCurrent(s);
    first = layOutPage(s, proxy, count);
    // The worker reads the widgets while the page draws; a failure shows
    // when they are read (the page still shows as the file draws it).
    firstAnnotations = pageAnnotations(proxy);
    firstAnnotations.catch(() => {});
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
    readFields(s, 0, firstAnnotations);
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

function laidOut(s: Session, pageIndex: number) {
  const { layer, base } = s.views[pageIndex];
  return { pageIndex, layer, size: { width: base.width, height: base.height } };
}

/** Reads a laid-out page's form widgets, kept only while its document is shown. */
function readFields(s: Session, index: number, asked?: Promise<unknown[]>): void {
  void readPageFields(
    s.column.ctx,
    index,
    s.views[index].proxy,
    () => !s.ended && s === s.column.shown,
    asked,
  );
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
    detail: null,
    detailArea: null,
    far: false,
  });
  return wrapper;
}
