// The items as the keyboard and a screen reader meet them: each named by its
// kind and, for a text, how it begins; each page's items in reading order (top
// to bottom, then left to right), which is their order in the page's markup
// and so the order of Tab. What is drawn over what stays the item list's
// order, kept as each element's z-index.
import { itemName } from "../core/accessibleNames";
import { readingOrder, reorderMoves } from "./model/readingOrder";
import type { OverlayItem } from "../state";
import { pointOf } from "./itemStyle";
import type { Overlay } from "./overlay";
import { focusTargetOf, readItemText } from "./text";

/** Gives the item its name (again, after its text changed). */
export function nameItem(item: OverlayItem): void {
  const name =
    item.type === "text" ? itemName({ type: "text", text: readItemText(item) }) : itemName(item);
  // Named where the focus lands: a text's editor, a picture's own element.
  const named = focusTargetOf(item);
  if (named.getAttribute("aria-label") !== name) named.setAttribute("aria-label", name);
}

/** The drawing order, as z-index, after an item came or went. */
function stackInDrawingOrder(overlay: Overlay): void {
  overlay.items.forEach((item, index) => {
    const z = String(index);
    if (item.el.style.zIndex !== z) item.el.style.zIndex = z;
  });
}

/** Puts the items of one page into reading order in its layer. The item
 * holding the keyboard focus stays where it is (moving it would take the
 * focus, and end a text's editing); the others are placed around it. */
export function putInReadingOrder(overlay: Overlay, pageIndex: number): void {
  const layer = overlay.pageSlots[pageIndex]?.layer;
  if (!layer) return;
  const mine = new Set<Element>();
  const placed = overlay.items.flatMap((item, drawn) => {
    if (item.pageIndex !== pageIndex || item.el.parentElement !== layer) return [];
    mine.add(item.el);
    return [{ el: item.el, ...pointOf(item), drawn }];
  });
  const current = Array.from(layer.children).filter((el) => mine.has(el));
  const wanted = readingOrder(placed).map((p) => p.el);
  const active = layer.ownerDocument.activeElement;
  const pinned = Array.from(mine).find((el) => active !== null && el.contains(active)) ?? null;
  for (const { node, before } of reorderMoves<Element>(current, wanted, pinned)) {
    layer.insertBefore(node, before);
  }
}

/** Keeps the names, the reading order and the drawing order in step with
 * every change to the items. */
export function followItemsForReaders(overlay: Overlay): void {
  overlay.ctx.events.on("items-changed", ({ kind, id }) => {
    const item = overlay.items.find((it) => it.id === id);
    if (kind === "delete") {
      stackInDrawingOrder(overlay);
      return;
    }
    if (!item) return;
    switch (kind) {
      case "add":
        nameItem(item);
        stackInDrawingOrder(overlay);
        putInReadingOrder(overlay, item.pageIndex);
        break;
      case "move":
      case "resize":
        putInReadingOrder(overlay, item.pageIndex);
        break;
      case "text":
        nameItem(item);
        break;
    }
  });
}
