// The page's side of the undo history: every change to an item is recorded
// where it is made (the functions below are called from there), and undoing or
// redoing applies the step back onto the overlay's items. The history itself
// (page/src/core/history.ts) knows nothing of the page.
import { History, effectOf, type Direction, type Effect, type HistoryState } from "../core/history";
import type { Box, ItemRecord, Point } from "../core/itemRecord";
import { PictureStore } from "../core/pictureStore";
import type { OverlayItem, TextItem } from "../state";
import { buildImageItem, buildTextItem } from "./items";
import type { Overlay } from "./overlay";
import { boxOf, pointOf, px, recordOf } from "./itemStyle";
import { selectItem } from "./selection";
import { readItemText, writeItemText } from "./text";

/** A control's value being changed: where the item stood when it began. */
interface StyleEdit<T> {
  item: TextItem;
  before: T;
}

export class ItemHistory {
  /** The bytes of every picture an item or a step refers to, once each. */
  readonly pictures = new PictureStore();
  private readonly history: History;
  /** Items whose adding is a step (a picture becomes one once it is shown). */
  private readonly known = new WeakSet<OverlayItem>();
  private fontSizeEdit: StyleEdit<number> | null = null;
  private colorEdit: StyleEdit<string> | null = null;
  /** Set while a step is applied: the changes it makes are not new steps. */
  private applying = false;

  constructor(private readonly overlay: Overlay) {
    this.history = new History({
      onChange: (state) => overlay.ctx.events.emit("history-changed", state),
    });
  }

  state(): HistoryState {
    return this.history.state();
  }

  get modified(): boolean {
    return this.history.modified;
  }

  /** Another document: nothing to undo, nothing modified. */
  clear(): void {
    this.fontSizeEdit = null;
    this.colorEdit = null;
    this.pictures.clear();
    this.history.clear();
  }

  /** Call when a save starts; the function it gives marks the saved state
   * once the save succeeded. */
  beginSave(): () => void {
    this.fontSizeCommitted();
    this.colorCommitted();
    const point = this.history.savePoint();
    return () => this.history.markSaved(point);
  }

  recordAdd(item: OverlayItem): void {
    if (this.applying) return;
    this.known.add(item);
    this.history.record({ kind: "add", item: recordOf(item), index: this.indexOf(item) });
    this.prunePictures();
  }

  /** Call before the item is taken away. */
  recordDelete(item: OverlayItem): void {
    if (this.applying || !this.known.has(item)) return;
    this.history.record({ kind: "delete", item: recordOf(item), index: this.indexOf(item) });
    this.prunePictures();
  }

  recordMove(item: OverlayItem, before: Point): void {
    if (this.applying || !this.known.has(item)) return;
    this.history.record({ kind: "move", id: item.id, before, after: pointOf(item) });
  }

  recordResize(item: OverlayItem, before: Box): void {
    if (this.applying || !this.known.has(item)) return;
    this.history.record({ kind: "resize", id: item.id, before, after: boxOf(item) });
  }

  /** One press of an arrow key moved the item; presses in a row are one step. */
  keyboardMoved(item: OverlayItem, before: Point): void {
    if (this.applying || !this.known.has(item)) return;
    this.history.recordKeyboardMove(item.id, before, pointOf(item));
  }

  /** One press of Ctrl+arrow resized the picture; presses in a row are one step. */
  keyboardResized(item: OverlayItem, before: Box): void {
    if (this.applying || !this.known.has(item)) return;
    this.history.recordKeyboardResize(item.id, before, boxOf(item));
  }

  pointOf(item: OverlayItem): Point {
    return pointOf(item);
  }

  boxOf(item: OverlayItem): Box {
    return boxOf(item);
  }

  /** A text got the focus: an editing session begins. */
  textFocused(item: TextItem): void {
    if (this.known.has(item)) this.history.beginTextEdit(item.id, readItemText(item));
  }

  textEdited(item: TextItem): void {
    if (!this.applying) this.history.updateTextEdit(readItemText(item));
  }

  /** The text lost the focus: its session, if it changed the text, is one step. */
  textBlurred(item: TextItem): void {
    if (this.overlay.has(item)) this.history.endTextEdit(readItemText(item));
    else this.history.cancelTextEdit();
  }

  /** The size control is being changed for `item` (before the change shows). */
  fontSizeEditing(item: TextItem): void {
    if (this.fontSizeEdit?.item === item) return;
    this.fontSizeCommitted();
    this.fontSizeEdit = { item, before: px(item.el.style.fontSize) };
  }

  fontSizeCommitted(): void {
    const edit = this.fontSizeEdit;
    this.fontSizeEdit = null;
    if (!edit || !this.overlay.has(edit.item) || !this.known.has(edit.item)) return;
    const after = px(edit.item.el.style.fontSize);
    this.history.record({ kind: "fontSize", id: edit.item.id, before: edit.before, after });
  }

  colorEditing(item: TextItem): void {
    if (this.colorEdit?.item === item) return;
    this.colorCommitted();
    this.colorEdit = { item, before: item.color };
  }

  colorCommitted(): void {
    const edit = this.colorEdit;
    this.colorEdit = null;
    if (!edit || !this.overlay.has(edit.item) || !this.known.has(edit.item)) return;
    this.history.record({
      kind: "color",
      id: edit.item.id,
      before: edit.before,
      after: edit.item.color,
    });
  }

  undo(): void {
    this.step("undo");
  }

  redo(): void {
    this.step("redo");
  }

  private step(direction: Direction): void {
    // A text still being edited ends its session first, so that its typing is
    // the step undone; controls not yet committed likewise.
    const active = this.overlay.ctx.els.pages.ownerDocument.activeElement;
    const item = active instanceof HTMLElement ? active.closest<HTMLElement>(".annotation") : null;
    // An item the keyboard is on (not being edited) keeps the focus afterwards.
    const keepFocus = item !== null && !item.classList.contains("editing");
    item?.blur();
    this.fontSizeCommitted();
    this.colorCommitted();
    const step = direction === "undo" ? this.history.undo() : this.history.redo();
    if (step) {
      this.applying = true;
      try {
        this.apply(effectOf(step, direction));
      } finally {
        this.applying = false;
      }
    }
    if (keepFocus && item.isConnected) item.focus({ preventScroll: true });
  }

  private apply(effect: Effect): void {
    const overlay = this.overlay;
    if (effect.op === "insert") {
      this.insert(effect.item, effect.index);
      return;
    }
    const item = overlay.items.find((it) => it.id === effect.id);
    if (!item) return;
    const style = item.el.style;
    switch (effect.op) {
      case "remove":
        overlay.remove(item);
        return;
      case "move":
        style.left = `${effect.to.left}px`;
        style.top = `${effect.to.top}px`;
        overlay.changed("moved", item);
        return;
      case "resize":
        style.left = `${effect.to.left}px`;
        style.top = `${effect.to.top}px`;
        style.width = `${effect.to.width}px`;
        style.height = `${effect.to.height}px`;
        overlay.changed("resized", item);
        return;
    }
    if (item.type !== "text") return;
    switch (effect.op) {
      case "text":
        writeItemText(item, effect.to);
        overlay.changed("text", item);
        break;
      case "fontSize":
        style.fontSize = `${effect.to}px`;
        overlay.changed("font-size", item);
        break;
      case "color":
        item.color = effect.to;
        style.color = effect.to;
        overlay.changed("color", item);
        break;
    }
    // The toolbar follows the selected text's size and colour.
    if (overlay.selected === item) selectItem(overlay, item);
  }

  /** Items from a recovery journal, each put back as an added item: the user
   * can undo them like any other, and the document counts as modified. Their
   * pictures must be in `pictures` already. Gives how many were placed. */
  putBack(records: readonly ItemRecord[]): number {
    let placed = 0;
    for (const record of records) {
      const index = this.overlay.items.length;
      const item = this.insert(record, index);
      if (!item) continue;
      this.history.record({ kind: "add", item: recordOf(item), index });
      placed++;
    }
    selectItem(this.overlay, null);
    this.prunePictures();
    return placed;
  }

  private insert(record: ItemRecord, index: number): OverlayItem | null {
    const overlay = this.overlay;
    const { id, pageIndex, box } = record;
    let item: OverlayItem | null;
    if (record.type === "text") {
      item = buildTextItem(overlay, {
        id,
        pageIndex,
        left: box.left,
        top: box.top,
        text: record.text,
        fontPx: record.fontPx,
        color: record.color,
      });
    } else {
      const bytes = this.pictures.bytes(record.pictureKey);
      if (!bytes) return null;
      item = buildImageItem(overlay, {
        id,
        pageIndex,
        left: box.left,
        top: box.top,
        size: { width: box.width, height: box.height },
        bytes,
        isPng: record.isPng,
        pictureKey: record.pictureKey,
      });
    }
    if (!item) return null;
    this.known.add(item);
    overlay.insert(item, index);
    selectItem(overlay, item);
    return item;
  }

  private indexOf(item: OverlayItem): number {
    const index = this.overlay.items.indexOf(item);
    return index >= 0 ? index : this.overlay.items.length;
  }

  /** Forgets the pictures no item and no kept step refers to any more. */
  private prunePictures(): void {
    if (this.pictures.size === 0) return;
    const inUse = this.history.pictureKeys();
    for (const item of this.overlay.items) if (item.type === "image") inUse.add(item.pictureKey);
    this.pictures.keepOnly(inUse);
  }
}
