// What a save draws, built from the items as read in one go when the save
// starts (the same reading the recovery journal keeps), so that edits made
// while it composes can neither skip nor half-draw an item.
import { DEFAULT_FONT_SIZE } from "../../core/fontSize";
import type { ItemRecord, LayerSize, PlacedItems } from "../../core/itemRecord";

interface Placed {
  pageIndex: number;
  /** The page's layer size, CSS px (the page as shown). */
  layerWidth: number;
  layerHeight: number;
  /** The item's place on the layer, CSS px. */
  left: number;
  top: number;
}

export interface TextSnapshot extends Placed {
  type: "text";
  fontPx: number;
  color: string;
  text: string;
  /** The box the text showed on its layer, CSS px; absent in snapshots made
   * without a page (benchmarks). */
  width?: number;
  height?: number;
}

export interface ImageSnapshot extends Placed {
  type: "image";
  width: number;
  height: number;
  bytes: Uint8Array;
  isPng: boolean;
}

export type ItemSnapshot = TextSnapshot | ImageSnapshot;

/** An item drawn without a usable font size gets the size new items default to. */
function usableFontPx(fontPx: number): number {
  return Number.isFinite(fontPx) && fontPx > 0 ? fontPx : DEFAULT_FONT_SIZE;
}

function snapshotOf(
  record: ItemRecord,
  layers: ReadonlyMap<number, LayerSize>,
  pictureBytes: (key: string) => Uint8Array | null,
): ItemSnapshot {
  const layer = layers.get(record.pageIndex);
  if (!layer) throw new Error(`Page ${record.pageIndex + 1} is not shown.`);
  const { box } = record;
  const placed: Placed = {
    pageIndex: record.pageIndex,
    layerWidth: layer.width,
    layerHeight: layer.height,
    left: box.left,
    top: box.top,
  };
  if (record.type === "text") {
    return {
      ...placed,
      type: "text",
      fontPx: usableFontPx(record.fontPx),
      color: record.color,
      text: record.text,
      width: box.width,
      height: box.height,
    };
  }
  const bytes = pictureBytes(record.pictureKey);
  if (!bytes) throw new Error("A picture on the pages is no longer in memory.");
  return {
    ...placed,
    type: "image",
    width: box.width,
    height: box.height,
    bytes,
    isPng: record.isPng,
  };
}

/** Every item, in list order, as the reading of the pages' items gives it. */
export function snapshotItems(
  { records, layers }: PlacedItems,
  pictureBytes: (key: string) => Uint8Array | null,
): ItemSnapshot[] {
  return records.map((record) => snapshotOf(record, layers, pictureBytes));
}
