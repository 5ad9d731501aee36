// What a save draws, built from the items as read in one go when the save
// starts (the same reading the recovery journal keeps), so that edits made
// while it composes can neither skip nor half-draw an item.
import { DEFAULT_FONT_SIZE } from "../../core/fontSize";
import type { ItemRecord, PlacedItems, TextLines } from "../../core/itemRecord";

interface Placed {
  pageIndex: number;
  /** The item's place on its page, page units. */
  left: number;
  top: number;
}

export interface TextSnapshot extends Placed {
  type: "text";
  /** Page units (points). */
  fontPt: number;
  color: string;
  text: string;
  /** A typed signature's handwriting family: always drawn with the host's
   * faces, never as the standard font. */
  family?: string;
  /** The box the text showed on its page, page units; absent in snapshots
   * made without a page (benchmarks). */
  width?: number;
  height?: number;
  /** Where the screen put the lines, page units; absent as above. */
  lines?: TextLines;
}

export interface ImageSnapshot extends Placed {
  type: "image";
  /** Page units. */
  width: number;
  height: number;
  bytes: Uint8Array;
  isPng: boolean;
}

export type ItemSnapshot = TextSnapshot | ImageSnapshot;

/** An item drawn without a usable font size gets the size new items default to. */
function usableFontPt(fontPt: number): number {
  return Number.isFinite(fontPt) && fontPt > 0 ? fontPt : DEFAULT_FONT_SIZE;
}

function snapshotOf(
  record: ItemRecord,
  pictureBytes: (key: string) => Uint8Array | null,
): ItemSnapshot {
  const { box } = record;
  const placed: Placed = { pageIndex: record.pageIndex, left: box.left, top: box.top };
  if (record.type === "text") {
    return {
      ...placed,
      type: "text",
      fontPt: usableFontPt(record.fontPt),
      color: record.color,
      text: record.text,
      ...(record.family !== undefined && { family: record.family }),
      width: box.width,
      height: box.height,
      ...(record.lines ? { lines: { ...record.lines } } : {}),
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
  { records }: PlacedItems,
  pictureBytes: (key: string) => Uint8Array | null,
): ItemSnapshot[] {
  return records.map((record) => snapshotOf(record, pictureBytes));
}
