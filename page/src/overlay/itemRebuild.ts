// Items made again from their records: what undoing or redoing a step makes
// true on the page, and the items a recovery journal puts back. The undo
// history reaches the items through this module alone (main.ts hands it over).
import type { PageItems } from "../context";
import type { Effect } from "../core/history";
import type { ChangeSource } from "../core/itemChange";
import type { ItemRecord } from "../core/itemRecord";
import type { OverlayItem } from "../state";
import { buildImageItem, buildTextItem } from "./items";
import { boxOf, placeAt, pointOf, setFontSize, sizeTo } from "./itemStyle";
import type { Overlay } from "./overlay";
import { selectItem } from "./selection";
import { readItemText, writeItemText } from "./text";
import type { ItemHistory, ItemRebuilder } from "./undo";

/** Builds the item of `record` onto its page's layer, unannounced; null when
 * its page has no layer or its picture's bytes are gone. */
function build(overlay: Overlay, record: ItemRecord): OverlayItem | null {
  const { id, pageIndex, box } = record;
  if (record.type === "text") {
    return buildTextItem(overlay, {
      id,
      pageIndex,
      left: box.left,
      top: box.top,
      text: record.text,
      fontPt: record.fontPt,
      color: record.color,
      family: record.family,
    });
  }
  const bytes = overlay.pictures.bytes(record.pictureKey);
  if (!bytes) return null;
  return buildImageItem(overlay, {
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

/** Makes an undone or redone step's effect true on the overlay's items. */
function applyEffect(overlay: Overlay, effect: Effect): void {
  const source: ChangeSource = "history";
  if (effect.op === "all") {
    for (const each of effect.effects) applyEffect(overlay, each);
    return;
  }
  if (effect.op === "insert") {
    const item = build(overlay, effect.item);
    if (!item) return;
    overlay.insert(item, effect.index, source);
    selectItem(overlay, item);
    return;
  }
  // A form field's value is the fields layer's (main.ts sends it there).
  if (effect.op === "field") return;
  const item = overlay.items.find((it) => it.id === effect.id);
  if (!item) return;
  switch (effect.op) {
    case "remove":
      overlay.remove(item, source);
      return;
    case "move": {
      const before = pointOf(item);
      placeAt(item, effect.to);
      overlay.changed(item, { kind: "move", before, after: pointOf(item) }, source);
      return;
    }
    case "resize": {
      const before = boxOf(item);
      placeAt(item, effect.to);
      if (item.type === "image") sizeTo(item, effect.to);
      overlay.changed(item, { kind: "resize", before, after: boxOf(item) }, source);
      return;
    }
  }
  if (item.type !== "text") return;
  switch (effect.op) {
    case "text": {
      const before = readItemText(item);
      writeItemText(item, effect.to);
      overlay.changed(item, { kind: "text", before, after: effect.to, session: -1 }, source);
      break;
    }
    case "fontSize": {
      const before = item.fontPt;
      setFontSize(item, effect.to);
      overlay.changed(item, { kind: "fontSize", before, after: effect.to }, source);
      break;
    }
    case "color": {
      const before = item.color;
      item.color = effect.to;
      item.el.style.color = effect.to;
      overlay.changed(item, { kind: "color", before, after: effect.to }, source);
      break;
    }
  }
  // The toolbar follows the selected text's size and colour.
  if (overlay.selected === item) selectItem(overlay, item);
}

/** The page's side of undo and redo, for the ItemHistory. */
export function itemRebuilder(overlay: Overlay): ItemRebuilder {
  return {
    apply: (effect) => applyEffect(overlay, effect),
    around(step) {
      // A text being edited lets go of the focus, so that its typing is done
      // with; an item the keyboard is on (not being edited) keeps the focus.
      const active = overlay.ctx.els.pages.ownerDocument.activeElement;
      const onItem = active instanceof HTMLElement ? active.closest(".annotation") : null;
      const focused = onItem ? (active as HTMLElement) : null;
      const keepFocus = onItem !== null && !onItem.classList.contains("editing");
      focused?.blur();
      step();
      if (keepFocus && focused?.isConnected) focused.focus({ preventScroll: true });
    },
    *pictureKeys() {
      for (const item of overlay.items) if (item.type === "image") yield item.pictureKey;
    },
  };
}

/** Items from a recovery journal, each put back as an added item: the user
 * can undo them like any other, and the document counts as modified. Their
 * pictures must be in the overlay's store already. Gives how many were placed. */
function putBack(overlay: Overlay, records: readonly ItemRecord[]): number {
  const placed: OverlayItem[] = [];
  for (const record of records) {
    const item = build(overlay, record);
    if (item) placed.push(item);
  }
  // Every item is in the list before any is announced, so that no picture
  // still to be placed looks unused to whoever listens.
  const first = overlay.items.length;
  overlay.items.push(...placed);
  placed.forEach((item, i) => overlay.announceAdded(item, first + i));
  selectItem(overlay, null);
  return placed.length;
}

/** The items as the features that do not show them use them: the overlay's,
 * with the history's save points. */
export function pageItems(overlay: Overlay, history: ItemHistory): PageItems {
  return {
    read: () => overlay.read(),
    get pictures() {
      return overlay.pictures;
    },
    get pageCount() {
      return overlay.pageCount;
    },
    pageSize: (pageIndex) => overlay.pageSize(pageIndex),
    takeItemId: () => overlay.takeItemId(),
    beginSave: () => history.beginSave(),
    putBack: (records) => putBack(overlay, records),
  };
}
