// What a save draws, read from the editor in one go when the save starts, so
// that edits made while it composes can neither skip nor half-draw an item.
import { DEFAULT_FONT_SIZE } from "../core/fontSize";
import { readItemText } from "../overlay/text";
import type { OverlayItem, PageSlot } from "../state";

interface Placed {
  pageIndex: number;
  /** The page's layer size, CSS px (the page as shown). */
  layerWidth: number;
  layerHeight: number;
  /** The item's offset box relative to the layer, CSS px. */
  left: number;
  top: number;
}

export interface TextSnapshot extends Placed {
  type: "text";
  fontPx: number;
  color: string;
  text: string;
}

export interface ImageSnapshot extends Placed {
  type: "image";
  width: number;
  height: number;
  bytes: Uint8Array;
  isPng: boolean;
}

export type ItemSnapshot = TextSnapshot | ImageSnapshot;

/** The font size in a text item's inline style ("12.5px" → 12.5); an item
 * without a usable size is drawn at the size new items default to. */
function inlineFontPx(el: HTMLElement): number {
  const size = parseFloat(el.style.fontSize);
  return Number.isFinite(size) && size > 0 ? size : DEFAULT_FONT_SIZE;
}

function snapshotOf(item: OverlayItem, pageSlots: readonly PageSlot[]): ItemSnapshot {
  const layer = pageSlots[item.pageIndex]?.layer;
  if (!layer) throw new Error(`Page ${item.pageIndex + 1} is not shown.`);
  const el = item.el;
  const placed: Placed = {
    pageIndex: item.pageIndex,
    layerWidth: layer.clientWidth,
    layerHeight: layer.clientHeight,
    left: el.offsetLeft,
    top: el.offsetTop,
  };
  if (item.type === "text") {
    return {
      ...placed,
      type: "text",
      fontPx: inlineFontPx(el),
      color: item.color,
      text: readItemText(item),
    };
  }
  return {
    ...placed,
    type: "image",
    width: el.offsetWidth,
    height: el.offsetHeight,
    bytes: item.bytes,
    isPng: item.isPng,
  };
}

/** Every item, in list order, as it stands now on the pages' layers. */
export function snapshotItems(
  items: readonly OverlayItem[],
  pageSlots: readonly PageSlot[],
): ItemSnapshot[] {
  return items.map((item) => snapshotOf(item, pageSlots));
}
