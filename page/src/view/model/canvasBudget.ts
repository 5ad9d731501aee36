// How much memory the drawn pages may hold: each canvas's backing store costs
// width × height × 4 bytes, so the pages kept drawn are counted in bytes (ten
// canvases of a page at 400 % hold as much as a hundred at 50 %), and no page's
// canvas grows past a pixel limit: above it, the page is drawn whole at a lower
// resolution (the view draws the part in view sharp over it).
import { wholePixels } from "./layout";

/** Most pixels one page's canvas holds, ~16.8 M (64 MiB): half of what
 * pdf.js's viewer allows, as a whole page is kept for each page drawn. */
export const MAX_CANVAS_PIXELS = 2 ** 24;
/** Bytes of drawn canvases kept at most, unless the pages in view need more:
 * what ten canvases of a page at fit width on a 2× screen took, and room for
 * three pages at the pixel limit (one in view, one ahead each way). */
export const CANVAS_BYTE_BUDGET = 192 * 2 ** 20;

/** A canvas's backing store: whole pixels, and the render scale (device px
 * per page unit) they stand for. */
export interface BackingStore {
  width: number;
  height: number;
  renderScale: number;
  /** Drawn below the wanted scale, to stay within the pixel limit. */
  reduced: boolean;
}

/** The backing store of a page `base` page units large drawn at
 * `renderScale`: at that scale when it holds at most `maxPixels`, else at the
 * scale that fills `maxPixels`, keeping its proportions. */
export function backingStore(
  base: { width: number; height: number },
  renderScale: number,
  maxPixels = MAX_CANVAS_PIXELS,
): BackingStore {
  const width = wholePixels(base.width * renderScale);
  const height = wholePixels(base.height * renderScale);
  if (width * height <= maxPixels) return { width, height, renderScale, reduced: false };
  const scale = renderScale * Math.sqrt(maxPixels / (width * height));
  return {
    width: Math.max(1, wholePixels(base.width * scale)),
    height: Math.max(1, wholePixels(base.height * scale)),
    renderScale: scale,
    reduced: true,
  };
}

export function canvasBytes(canvas: { width: number; height: number }): number {
  return canvas.width * canvas.height * 4;
}

/** The budget for one view: never below what the pages it shows take, so a
 * view of large pages does not give back what it is showing. */
export function byteBudget(shownBytes: readonly number[], base = CANVAS_BYTE_BUDGET): number {
  return Math.max(
    base,
    shownBytes.reduce((sum, bytes) => sum + bytes, 0),
  );
}

/** The drawn pages to give back so that they and `incoming` bytes (a canvas
 * about to be drawn) stay within `budget`: least recently shown first, never
 * one in `keep` (the pages the view wants now). */
export function pagesToRelease(
  drawnLeastRecentFirst: readonly number[],
  bytesOf: (page: number) => number,
  keep: ReadonlySet<number>,
  budget: number,
  incoming = 0,
): number[] {
  let excess =
    drawnLeastRecentFirst.reduce((sum, page) => sum + bytesOf(page), 0) + incoming - budget;
  const release: number[] = [];
  for (const page of drawnLeastRecentFirst) {
    if (excess <= 0) break;
    if (keep.has(page)) continue;
    release.push(page);
    excess -= bytesOf(page);
  }
  return release;
}
