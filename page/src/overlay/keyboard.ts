// The selected item by keyboard alone: the arrows move it (Shift: ten times as
// far), Ctrl+arrows resize a picture keeping its proportions, Enter or F2
// starts editing a text and Escape ends it, leaving the text selected. Inside a
// text being edited every key is the text's own.
import { itemKeyCommand, keyResizedBox, nudgedPoint } from "./model/itemKeys";
import type { OverlayItem, TextItem } from "../state";
import { MIN_IMAGE_WIDTH } from "./model/resize";
import { boxOf, placeAt, pointOf, scaleOfItem, sizeTo } from "./itemStyle";
import type { Overlay } from "./overlay";
import { focusTargetOf } from "./text";

/** Whether the keyboard focus is where the arrows act on the selected item:
 * on the item itself, or nowhere that uses them (the page's background). */
function arrowsReachItem(overlay: Overlay, item: OverlayItem, active: Element | null): boolean {
  if (active === focusTargetOf(item)) return true;
  const { els } = overlay.ctx;
  const doc = item.el.ownerDocument;
  return (
    active === null ||
    active === doc.body ||
    active === doc.documentElement ||
    active === els.viewport ||
    active === els.pages
  );
}

function isEditing(item: OverlayItem): boolean {
  return item.el.classList.contains("editing");
}

/** Puts the caret after the text's last character. */
function caretToEnd(item: TextItem): void {
  const { editor } = item;
  const sel = editor.ownerDocument.getSelection();
  if (!sel) return;
  const range = editor.ownerDocument.createRange();
  range.selectNodeContents(editor);
  range.collapse(false);
  sel.removeAllRanges();
  sel.addRange(range);
}

/** The text takes the keys for editing, the caret after its text. */
export function startEditing(item: TextItem): void {
  item.el.classList.add("editing");
  if (item.el.ownerDocument.activeElement !== item.editor) item.editor.focus();
  caretToEnd(item);
}

/** A text reached by Tab is selected, not yet edited: its caret waits after
 * the text, where typing goes on. A focus that comes back with the window
 * keeps the selection it had. */
export function onTextFocusedByKeyboard(overlay: Overlay, item: TextItem): void {
  if (overlay.tabPress.moving && !isEditing(item)) caretToEnd(item);
}

/** Typing into a selected text starts editing it, as Enter would. */
export function onTextBeforeInput(item: TextItem): void {
  item.el.classList.add("editing");
}

/** Moves the item by (dx, dy) CSS px as shown. */
function moveBy(overlay: Overlay, item: OverlayItem, dx: number, dy: number): void {
  const slot = overlay.pageSlots[item.pageIndex];
  if (!slot) return;
  const scale = scaleOfItem(item);
  const before = pointOf(item);
  const box = boxOf(item);
  const after = nudgedPoint(before, box, slot.size, dx / scale, dy / scale);
  if (after.left === before.left && after.top === before.top) return;
  placeAt(item, after);
  overlay.changed(item, { kind: "move", before, after: pointOf(item), byKey: true });
  item.el.scrollIntoView({ block: "nearest", inline: "nearest" });
}

function resizeBy(
  overlay: Overlay,
  item: OverlayItem,
  axis: "width" | "height",
  delta: number,
): void {
  // A text sizes itself to its lines; its size is the size control's.
  if (item.type !== "image") return;
  const scale = scaleOfItem(item);
  const before = boxOf(item);
  const after = keyResizedBox(before, item.aspect, axis, delta / scale, MIN_IMAGE_WIDTH / scale);
  if (after.width === before.width && after.height === before.height) return;
  sizeTo(item, after);
  overlay.changed(item, { kind: "resize", before, after: boxOf(item), byKey: true });
  item.el.scrollIntoView({ block: "nearest", inline: "nearest" });
}

/** The window's keys for the selected item. */
export function onItemKey(overlay: Overlay, e: KeyboardEvent): void {
  overlay.tabPress.saw(e);
  const item = overlay.selected;
  if (!item || e.defaultPrevented) return;
  const active = item.el.ownerDocument.activeElement;
  if (item.type === "text" && active === item.editor) {
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey;
    if (isEditing(item)) {
      if (e.key === "Escape" && plain) {
        e.preventDefault();
        item.el.classList.remove("editing");
      }
      return;
    }
    if ((e.key === "Enter" || e.key === "F2") && plain) {
      e.preventDefault();
      startEditing(item);
      return;
    }
  }
  if (isEditing(item)) return;
  const command = itemKeyCommand(e);
  if (!command || !arrowsReachItem(overlay, item, active)) return;
  // The arrows would otherwise scroll the page or move an unseen caret.
  e.preventDefault();
  if (command.kind === "move") moveBy(overlay, item, command.dx, command.dy);
  else resizeBy(overlay, item, command.axis, command.delta);
}
