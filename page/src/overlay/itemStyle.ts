// An item's place and sizes as its style holds them, CSS px.
import type { Point } from "../core/itemRecord";
import type { OverlayItem } from "../state";

/** A style length in px as a number; 0 when it has none. */
export function px(value: string): number {
  const n = parseFloat(value);
  return Number.isFinite(n) ? n : 0;
}

/** Where the item sits on its page's layer. */
export function pointOf(item: OverlayItem): Point {
  return { left: px(item.el.style.left), top: px(item.el.style.top) };
}
