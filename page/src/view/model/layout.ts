// Page geometry: every page is shown at a scale (CSS px per page unit) the
// zoom gives it (model/zoom.ts), with its own proportions, and its canvas holds
// one pixel per device pixel. At fit width every page is W CSS px wide.

/** The viewport's padding on each side, in CSS pixels. */
export const VIEWPORT_PADDING = 24;
/** The widest a page is ever shown, in CSS pixels. */
export const MAX_PAGE_WIDTH = 1000;

/** The fit width W: the viewport's content box width, capped at 1000. */
export function fitWidth(viewportClientWidth: number): number {
  return Math.min(viewportClientWidth - 2 * VIEWPORT_PADDING, MAX_PAGE_WIDTH);
}

/** The device pixel ratio to draw at: the reported one, or 1 when the web
 * view reports none, zero or nonsense. */
export function effectivePixelRatio(reported: number | undefined | null): number {
  return typeof reported === "number" && Number.isFinite(reported) && reported > 0 ? reported : 1;
}

export interface PageGeometry {
  /** CSS pixels per PDF unit (at the page's base size): W / w1. */
  scale: number;
  /** The scale to ask the library's viewport for when drawing: scale × dpr. */
  renderScale: number;
  cssWidth: number;
  cssHeight: number;
  /** Canvas backing store, whole pixels (the canvas attributes truncate). */
  backingWidth: number;
  backingHeight: number;
}

/** Geometry of one page from its base size (w1, h1): its size at scale 1,
 * already turned by its own rotation (page units), shown `width` CSS px wide. */
export function pageGeometry(
  baseWidth: number,
  baseHeight: number,
  width: number,
  dpr: number,
): PageGeometry {
  return scaledGeometry(baseWidth, baseHeight, width / baseWidth, dpr);
}

/** Geometry of one page from its base size shown at `scale` CSS px per unit. */
export function scaledGeometry(
  baseWidth: number,
  baseHeight: number,
  scale: number,
  dpr: number,
): PageGeometry {
  const renderScale = scale * dpr;
  return {
    scale,
    renderScale,
    cssWidth: baseWidth * scale,
    cssHeight: baseHeight * scale,
    backingWidth: wholePixels(baseWidth * renderScale),
    backingHeight: wholePixels(baseHeight * renderScale),
  };
}

/** The whole-number part of a backing-store length, as the canvas attributes
 * keep it, without losing a pixel to rounding noise: 792 × (1000 / 792) is
 * 999.9999999999999 in floating point but stands for 1000. */
export function wholePixels(length: number): number {
  return Math.floor(length + 1e-6);
}

/** An inline CSS length in pixels with every fraction kept. */
export function px(value: number): string {
  return `${value}px`;
}
