// The overlay's own state: the items placed on the pages, the one selected,
// the layers of the shown pages, and the points a menu or a picker left open.
// It learns of pages and resets from the view's events and announces every
// change to its items, with what changed.
import type { PageContext } from "../context";
import type { ChangeBody, ChangeSource } from "../core/itemChange";
import type { PageSize, PlacedItems } from "../core/itemRecord";
import { PictureStore } from "../core/pictureStore";
import type { OverlayItem, PageSlot, PlacementPoint } from "../state";
import { ItemFaces } from "./itemFaces";
import { recordOf } from "./itemStyle";
import { TabPress } from "./tabPress";

/** Releases what an item holds outside the DOM (its picture's object URL). */
function releaseItem(item: OverlayItem): void {
  if (item.type === "image" && item.objectUrl) {
    URL.revokeObjectURL(item.objectUrl);
    item.objectUrl = "";
  }
}

export class Overlay {
  /** Every item, in the order they were placed (the order a save draws them). */
  readonly items: OverlayItem[] = [];
  /** The layers of the document's pages, by page index. */
  readonly pageSlots: PageSlot[] = [];
  selected: OverlayItem | null = null;
  /** Where a picture chosen next goes (set by the context menu). */
  pendingImagePlacement: PlacementPoint | null = null;
  /** The point the context menu was opened at. */
  contextTarget: PlacementPoint | null = null;
  /** The bytes of every picture an item or an undo step refers to, once each. */
  readonly pictures = new PictureStore();
  /** The faces the text items are shown with. */
  readonly faces: ItemFaces;
  /** Whether the focus is moving by Tab (a text reached so is not edited yet). */
  readonly tabPress = new TabPress();
  private nextItemId = 1;

  constructor(readonly ctx: PageContext) {
    this.faces = new ItemFaces(ctx.fonts);
    ctx.events.on("document-reset", () => this.clear());
    ctx.events.on("page-laid-out", ({ pageIndex, layer, size }) => {
      this.pageSlots[pageIndex] = { layer, size };
    });
  }

  takeItemId(): number {
    return this.nextItemId++;
  }

  has(item: OverlayItem): boolean {
    return this.items.includes(item);
  }

  /** The user placed a new item. `awaitsPicture`: a picture not shown yet,
   * whose "picture-loaded" follows. */
  add(item: OverlayItem, awaitsPicture = false): void {
    this.items.push(item);
    this.changed(item, {
      kind: "add",
      item: recordOf(item),
      index: this.items.length - 1,
      ...(awaitsPicture ? { awaitsPicture } : {}),
    });
  }

  /** Announces an item already in the item list as added (put back from a journal). */
  announceAdded(item: OverlayItem, index: number): void {
    this.changed(item, { kind: "add", item: recordOf(item), index });
  }

  get pageCount(): number {
    return this.pageSlots.length;
  }

  pageSize(pageIndex: number): PageSize | null {
    const size = this.pageSlots[pageIndex]?.size;
    return size ? { width: size.width, height: size.height } : null;
  }

  read(): PlacedItems {
    return { records: this.items.map(recordOf) };
  }

  /** Puts an item back at its place in the item list (an undone deletion). */
  insert(item: OverlayItem, index: number, source: ChangeSource): void {
    const at = Math.min(index, this.items.length);
    this.items.splice(at, 0, item);
    this.changed(item, { kind: "add", item: recordOf(item), index: at }, source);
  }

  /** Takes the item off its page and out of the items that are saved. */
  remove(item: OverlayItem, source: ChangeSource = "user"): void {
    const index = this.items.indexOf(item);
    // Read while it is still laid out: a text's box is what it shows.
    const record = index >= 0 ? recordOf(item) : null;
    item.el.remove();
    if (index >= 0) this.items.splice(index, 1);
    if (this.selected === item) this.selected = null;
    releaseItem(item);
    if (record) this.changed(item, { kind: "delete", item: record, index }, source);
  }

  /** Announces a change made to a placed item, once, where it is made. */
  changed(item: OverlayItem, change: ChangeBody, source: ChangeSource = "user"): void {
    this.ctx.events.emit("items-changed", { ...change, id: item.id, itemType: item.type, source });
  }

  /** Forgets every page and item of the previous document; the view has
   * already taken the page wrappers out of the column. */
  private clear(): void {
    for (const item of this.items) releaseItem(item);
    this.items.length = 0;
    this.pageSlots.length = 0;
    this.selected = null;
    this.pictures.clear();
  }
}
