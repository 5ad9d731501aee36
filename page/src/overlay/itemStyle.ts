// An item's place and sizes as its style holds them, CSS px, and the item as
// plain data: the one reading of an item that undo, the journal and a save share.
import type { Box, ItemRecord, Point } from "../core/itemRecord";
import type { OverlayItem } from "../state";
import { readItemText } from "./text";

/** A style length in px as a number; 0 when it has none. */
export function px(value: string): number {
  const n = parseFloat(value);
  return Number.isFinite(n) ? n : 0;
}

/** Where the item sits on its page's layer. */
export function pointOf(item: OverlayItem): Point {
  return { left: px(item.el.style.left), top: px(item.el.style.top) };
}

/** A picture's box is its style; a text sizes itself, so its box is what it shows. */
export function boxOf(item: OverlayItem): Box {
  const { el } = item;
  const sized = item.type === "image";
  return {
    ...pointOf(item),
    width: sized ? px(el.style.width) : el.offsetWidth,
    height: sized ? px(el.style.height) : el.offsetHeight,
  };
}

/** The item as plain data, as undo, the recovery journal and a save read it. */
export function recordOf(item: OverlayItem): ItemRecord {
  const base = { id: item.id, pageIndex: item.pageIndex, box: boxOf(item) };
  if (item.type === "image") {
    return { ...base, type: "image", pictureKey: item.pictureKey, isPng: item.isPng };
  }
  return {
    ...base,
    type: "text",
    text: readItemText(item),
    fontPx: px(item.el.style.fontSize),
    color: item.color,
  };
}
