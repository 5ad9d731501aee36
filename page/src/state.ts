// The editor's page-wide state: one instance, plain values shared by reference.

/** The overlay layer of one page: the page's coordinate frame (origin at the
 * page's top-left corner, CSS pixels, y downwards). Its parent is the page wrapper. */
export interface PageSlot {
  layer: HTMLDivElement;
}

/** A point on a page's layer, in CSS pixels. */
export interface PlacementPoint {
  pageIndex: number;
  left: number;
  top: number;
}

interface ItemBase {
  id: number;
  pageIndex: number;
  el: HTMLDivElement;
}

export interface TextItem extends ItemBase {
  type: "text";
  /** "#" and six lower-case hex digits, as the colour control reports it. */
  color: string;
}

export interface ImageItem extends ItemBase {
  type: "image";
  bytes: Uint8Array;
  isPng: boolean;
  /** natural width / natural height; 1 until the picture has loaded. */
  aspect: number;
  /** The object URL shown by the item's img; released with the item. */
  objectUrl: string;
}

export type OverlayItem = TextItem | ImageItem;

export const editor = {
  documentBytes: null as Uint8Array | null,
  sourcePath: "",
  pageSlots: [] as PageSlot[],
  overlayItems: [] as OverlayItem[],
  selectedItem: null as OverlayItem | null,
  nextItemId: 1,
  pendingImagePlacement: null as PlacementPoint | null,
  contextTarget: null as PlacementPoint | null,
  statusTimer: null as ReturnType<typeof setTimeout> | null,
};

/** Releases what an item holds outside the DOM (its picture's object URL). */
export function releaseItem(item: OverlayItem): void {
  if (item.type === "image" && item.objectUrl) {
    URL.revokeObjectURL(item.objectUrl);
    item.objectUrl = "";
  }
}

/** Forgets every page and item of the previous document; the caller removes
 * the page wrappers from the column. */
export function resetForRendering(): void {
  for (const item of editor.overlayItems) releaseItem(item);
  editor.pageSlots = [];
  editor.overlayItems = [];
  editor.selectedItem = null;
}
