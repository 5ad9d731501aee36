// The overlay's own state: the items placed on the pages, the one selected,
// the layers of the shown pages, and the points a menu or a picker left open.
// It learns of pages and resets from the view's events and announces every
// change to its items.
import type { PageContext, PageItems } from "../context";
import type { ItemRecord, LayerSize, PlacedItems } from "../core/itemRecord";
import type { PictureStore } from "../core/pictureStore";
import type { ItemChangeKind } from "../events";
import type { OverlayItem, PageSlot, PlacementPoint } from "../state";
import { recordOf } from "./itemStyle";
import { ItemHistory } from "./undo";

/** Releases what an item holds outside the DOM (its picture's object URL). */
function releaseItem(item: OverlayItem): void {
  if (item.type === "image" && item.objectUrl) {
    URL.revokeObjectURL(item.objectUrl);
    item.objectUrl = "";
  }
}

export class Overlay implements PageItems {
  /** Every item, in the order they were placed (the order a save draws them). */
  readonly items: OverlayItem[] = [];
  /** The layers of the document's pages, by page index. */
  readonly pageSlots: PageSlot[] = [];
  selected: OverlayItem | null = null;
  /** Where a picture chosen next goes (set by the context menu). */
  pendingImagePlacement: PlacementPoint | null = null;
  /** The point the context menu was opened at. */
  contextTarget: PlacementPoint | null = null;
  /** The document's undo history of its items. */
  readonly history: ItemHistory;
  private nextItemId = 1;

  constructor(readonly ctx: PageContext) {
    this.history = new ItemHistory(this);
    ctx.events.on("document-reset", () => this.clear());
    ctx.events.on("page-laid-out", ({ pageIndex, layer }) => {
      this.pageSlots[pageIndex] = { layer };
    });
  }

  takeItemId(): number {
    return this.nextItemId++;
  }

  has(item: OverlayItem): boolean {
    return this.items.includes(item);
  }

  add(item: OverlayItem): void {
    this.items.push(item);
    this.changed("added", item);
  }

  beginSave(): () => void {
    return this.history.beginSave();
  }

  get pictures(): PictureStore {
    return this.history.pictures;
  }

  get pageCount(): number {
    return this.pageSlots.length;
  }

  layerSize(pageIndex: number): LayerSize | null {
    const layer = this.pageSlots[pageIndex]?.layer;
    return layer ? { width: layer.clientWidth, height: layer.clientHeight } : null;
  }

  read(): PlacedItems {
    const layers = new Map<number, LayerSize>();
    const records = this.items.map((item) => {
      const size = layers.has(item.pageIndex) ? null : this.layerSize(item.pageIndex);
      if (size) layers.set(item.pageIndex, size);
      return recordOf(item);
    });
    return { records, layers };
  }

  putBack(records: readonly ItemRecord[]): number {
    return this.history.putBack(records);
  }

  /** Puts an item back at its place in the item list (an undone deletion). */
  insert(item: OverlayItem, index: number): void {
    this.items.splice(Math.min(index, this.items.length), 0, item);
    this.changed("added", item);
  }

  /** The user deletes the item: a step of the history, then taken away. */
  delete(item: OverlayItem): void {
    this.history.recordDelete(item);
    this.remove(item);
  }

  /** Takes the item off its page and out of the items that are saved. */
  remove(item: OverlayItem): void {
    item.el.remove();
    const index = this.items.indexOf(item);
    if (index >= 0) this.items.splice(index, 1);
    if (this.selected === item) this.selected = null;
    releaseItem(item);
    if (index >= 0) this.changed("removed", item);
  }

  /** Announces a change the user made to a placed item. */
  changed(kind: ItemChangeKind, item: OverlayItem): void {
    this.ctx.events.emit("items-changed", { kind, id: item.id, itemType: item.type });
  }

  /** Forgets every page and item of the previous document; the view has
   * already taken the page wrappers out of the column. */
  private clear(): void {
    for (const item of this.items) releaseItem(item);
    this.items.length = 0;
    this.pageSlots.length = 0;
    this.selected = null;
    this.history.clear();
  }
}
