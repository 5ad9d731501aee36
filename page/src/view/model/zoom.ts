// The zoom of the page column, kept free of the DOM: the modes, the steps, how
// a key, the wheel or a typed percentage changes it, and the scale every page
// is shown at. 100 % is a page's actual size: one point is 96/72 CSS px.
import type { ZoomMode } from "../../core/zoomMode";
import { MAX_PAGE_WIDTH, VIEWPORT_PADDING } from "./layout";

/** CSS px per point at 100 %. */
export const CSS_PX_PER_POINT = 96 / 72;
export const MIN_ZOOM_PERCENT = 25;
export const MAX_ZOOM_PERCENT = 800;
/** The steps Ctrl+plus and Ctrl+minus go through, and the control offers 50–400 of. */
export const ZOOM_STEPS = [
  25, 33, 50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500, 600, 800,
] as const;
/** The percentages the toolbar's list offers. */
export const MENU_STEPS = [50, 75, 100, 125, 150, 200, 300, 400] as const;

/** The viewport's box, CSS px, as its padding and scroll bars count: its
 * border-box width and its client height. */
export interface ViewportBox {
  width: number;
  height: number;
}

export function clampPercent(percent: number): number {
  return Math.min(MAX_ZOOM_PERCENT, Math.max(MIN_ZOOM_PERCENT, percent));
}

const clampScale = (scale: number) =>
  Math.min(
    (MAX_ZOOM_PERCENT / 100) * CSS_PX_PER_POINT,
    Math.max((MIN_ZOOM_PERCENT / 100) * CSS_PX_PER_POINT, scale),
  );

/** CSS px per page unit for a page `page` (page units) shown in `mode` in a
 * viewport of `viewport`. Fit modes stay within 25–800 % and leave the
 * viewport's padding free; only fit width keeps the 1000 px cap. A viewport
 * too small to fit anything shows the page at 25 %. */
export function pageScale(
  mode: ZoomMode,
  page: { width: number; height: number },
  viewport: ViewportBox,
): number {
  if (mode.kind === "percent") return (clampPercent(mode.percent) / 100) * CSS_PX_PER_POINT;
  const room = viewport.width - 2 * VIEWPORT_PADDING;
  if (mode.kind === "fit-width") return clampScale(Math.min(room, MAX_PAGE_WIDTH) / page.width);
  const high = viewport.height - 2 * VIEWPORT_PADDING;
  return clampScale(Math.min(room / page.width, high / page.height));
}

/** The percentage a page shown at `scale` is at, unrounded. */
export function percentOf(scale: number): number {
  return (scale / CSS_PX_PER_POINT) * 100;
}

/** How the control shows a percentage: whole, with "%". */
export function percentText(percent: number): string {
  return `${Math.round(percent)}%`;
}

// A percentage within this of a step counts as that step (a fit width of
// 100.0001 % is 100 %, and Ctrl+plus goes on to 110).
const SAME_STEP = 0.5;

/** The next step above `percent` (Ctrl+plus), or the largest. */
export function zoomInStep(percent: number): number {
  return ZOOM_STEPS.find((step) => step > percent + SAME_STEP) ?? MAX_ZOOM_PERCENT;
}

/** The next step below `percent` (Ctrl+minus), or the smallest. */
export function zoomOutStep(percent: number): number {
  return [...ZOOM_STEPS].reverse().find((step) => step < percent - SAME_STEP) ?? MIN_ZOOM_PERCENT;
}

/** A percentage typed into the control ("150", "150 %", "62.5%"), kept within
 * the range; null for anything else (the control then shows the zoom again). */
export function typedPercent(text: string): number | null {
  const match = /^\s*(\d+(?:[.,]\d+)?)\s*%?\s*$/.exec(text);
  if (!match) return null;
  const value = Number(match[1]!.replace(",", "."));
  return Number.isFinite(value) && value > 0 ? clampPercent(value) : null;
}

/** A wheel turn with Ctrl held, as WheelEvent gives it. */
export interface ZoomWheel {
  deltaY: number;
  /** 0: pixels, 1: lines, 2: pages. */
  deltaMode: number;
}

/** Below this many pixels a wheel event is a touchpad's (or a pinch's) small
 * movement, zoomed smoothly; at or above it, one notch of a mouse wheel. */
const NOTCH_PX = 30;
/** Pixels of smooth movement that double or halve the zoom. */
const PX_PER_DOUBLING = 200;

/** The percentage a Ctrl+wheel event takes `percent` to: a mouse wheel's
 * notch is one step (up zooms in), a touchpad's movement (and a pinch the web
 * view sends as one) zooms in proportion to it. */
export function wheelPercent(percent: number, wheel: ZoomWheel): number {
  const { deltaY, deltaMode } = wheel;
  if (deltaY === 0 || !Number.isFinite(deltaY)) return percent;
  if (deltaMode !== 0 || Math.abs(deltaY) >= NOTCH_PX) {
    return deltaY < 0 ? zoomInStep(percent) : zoomOutStep(percent);
  }
  return clampPercent(percent * 2 ** (-deltaY / PX_PER_DOUBLING));
}

/** How far to scroll (CSS px, right and down) so that the point `unit` (page
 * units) of a page whose top-left corner is now at the window point `pageAt`,
 * shown at `scale`, comes back under the window point `viewAt`. */
export function anchoredScroll(
  pageAt: { left: number; top: number },
  unit: { x: number; y: number },
  scale: number,
  viewAt: { x: number; y: number },
): { left: number; top: number } {
  return {
    left: pageAt.left + unit.x * scale - viewAt.x,
    top: pageAt.top + unit.y * scale - viewAt.y,
  };
}
