// An item's place and sizes, page units, as its element shows them, and the
// item as plain data: the one reading of an item that undo, the journal and a
// save share. The element's style holds only multiples of its page's scale.
import type { Box, ItemRecord, Point, TextRecord } from "../core/itemRecord";
import { pageLength, pageScaleOf } from "../pageScale";
import type { ImageItem, OverlayItem, TextItem } from "../state";
import { lineMetricsOf } from "./lineMetrics";
import { readItemText } from "./text";

/** Where the item sits on its page. */
export function pointOf(item: OverlayItem): Point {
  return { left: item.at.left, top: item.at.top };
}

/** Moves the item's top-left corner to `at` (page units). */
export function placeAt(item: OverlayItem, at: Point): void {
  item.at = { left: at.left, top: at.top };
  item.el.style.left = pageLength(at.left);
  item.el.style.top = pageLength(at.top);
}

/** Gives a picture its shown size (page units). */
export function sizeTo(item: ImageItem, size: { width: number; height: number }): void {
  item.size = { width: size.width, height: size.height };
  item.el.style.width = pageLength(size.width);
  item.el.style.height = pageLength(size.height);
}

/** Gives a text its font size (page units). */
export function setFontSize(item: TextItem, fontPt: number): void {
  item.fontPt = fontPt;
  item.el.style.fontSize = pageLength(fontPt);
}

/** The CSS px of the element's page per page unit. */
export function scaleOfItem(item: OverlayItem): number {
  return pageScaleOf(item.el);
}

/** A picture's box is what it was given; a text sizes itself, so its box is
 * what it shows, measured at the page's current scale. */
export function boxOf(item: OverlayItem): Box {
  if (item.type === "image") return { ...pointOf(item), ...item.size };
  const scale = scaleOfItem(item);
  return {
    ...pointOf(item),
    width: item.el.offsetWidth / scale,
    height: item.el.offsetHeight / scale,
  };
}

/** The item as plain data, as undo, the recovery journal and a save read it. */
export function recordOf(item: OverlayItem): ItemRecord {
  const base = { id: item.id, pageIndex: item.pageIndex, box: boxOf(item) };
  if (item.type === "image") {
    return { ...base, type: "image", pictureKey: item.pictureKey, isPng: item.isPng };
  }
  const record: TextRecord = {
    ...base,
    type: "text",
    text: readItemText(item),
    fontPt: item.fontPt,
    color: item.color,
    ...(item.family !== undefined && { family: item.family }),
  };
  const lines = lineMetricsOf(item.el);
  if (lines) {
    const scale = scaleOfItem(item);
    record.lines = { firstBaseline: lines.firstBaseline / scale, lineStep: lines.lineStep / scale };
  }
  return record;
}
