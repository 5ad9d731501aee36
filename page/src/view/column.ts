// The page column's state, shared by its opening (render.ts), its drawing
// (pageDrawing.ts) and its zoom (zoomLayout.ts).
import type { PageContext } from "../context";
import type { ZoomMode } from "../core/zoomMode";
import type { DetailArea } from "./model/detailArea";
import type { ViewportBox } from "./model/zoom";
import type { PageState } from "./model/renderQueue";
import type { PDFDocumentLoadingTask, PDFPageProxy, RenderTask } from "./pdfjs";

export interface PageView {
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
  /** The sharp part over a page drawn whole at a lower resolution, and the
   * part of the page it shows. */
  detail: HTMLCanvasElement | null;
  detailArea: DetailArea | null;
  /** Marked far from the view (farPages.ts). */
  far: boolean;
}

/** The page column: the context it draws in, the document it shows, and the
 * one being loaded to take its place. */
export interface Column {
  ctx: PageContext;
  shown: Session | null;
  loading: Session | null;
  /** The zoom every document is shown at; it stays for the next one. */
  mode: ZoomMode;
  /** The viewport's box the pages were last laid out for. */
  box: ViewportBox;
}

export interface Session {
  column: Column;
  task: PDFDocumentLoadingTask;
  views: PageView[];
  /** The document's page count; `views` grows to it as pages are laid out. */
  count: number;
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
  /** Pages whose widgets changed while they were being drawn: drawn again. */
  redraw: Set<number>;
}

export function viewportBox(column: Column): ViewportBox {
  const vp = column.ctx.els.viewport;
  // The width without a scroll bar's share (the column may have none yet),
  // as the opening's fit width has always been measured.
  return { width: vp.offsetWidth, height: vp.clientHeight };
}
