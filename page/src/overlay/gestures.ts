// What the user does to an item once it is placed: drag it, drag a picture's
// resize handle, press its delete handle, or press Delete/Backspace.
import { deleteKeyRemovesItem } from "./model/deleteKey";
import { MIN_IMAGE_WIDTH, movedPosition, resizedSize } from "./model/resize";
import type { ImageItem, OverlayItem } from "../state";
import { boxOf, placeAt, pointOf, scaleOfItem, sizeTo } from "./itemStyle";
import type { Overlay } from "./overlay";
import { selectItem } from "./selection";
import { focusTargetOf } from "./text";

/** Binds the handlers of one drag: moves until the pointer is released, cancelled
 * or its capture lost, whichever comes first; then `onEnd` runs once. */
function trackDrag(
  target: HTMLElement,
  e: PointerEvent,
  onMove: (ev: PointerEvent) => void,
  onEnd: () => void,
): void {
  const pointerId = e.pointerId;
  const move = (ev: PointerEvent) => {
    if (ev.pointerId === pointerId) onMove(ev);
  };
  const end = (ev: PointerEvent) => {
    if (ev.pointerId !== pointerId) return;
    // The release point is where the user let go, even when a busy machine
    // delivered the release before the last moves that led there.
    if (ev.type === "pointerup") onMove(ev);
    target.removeEventListener("pointermove", move);
    target.removeEventListener("pointerup", end);
    target.removeEventListener("pointercancel", end);
    target.removeEventListener("lostpointercapture", end);
    onEnd();
  };
  try {
    target.setPointerCapture(pointerId);
  } catch {
    // The pointer is already gone; the drag still ends at its release.
  }
  target.addEventListener("pointermove", move);
  target.addEventListener("pointerup", end);
  target.addEventListener("pointercancel", end);
  target.addEventListener("lostpointercapture", end);
}

/** A prevented press does not move the keyboard focus, so a text being edited
 * elsewhere (or a toolbar field) would keep it: let it go, as a press on any
 * other spot of the page would. */
function releaseFocusFrom(el: HTMLElement): void {
  const active = el.ownerDocument.activeElement;
  if (active instanceof HTMLElement && active !== el && !el.contains(active)) active.blur();
}

/** Runs a drag that moves or resizes the item and announces the change at
 * its end if there was one. */
function dragChanging(
  overlay: Overlay,
  item: OverlayItem,
  kind: "move" | "resize",
  target: HTMLElement,
  e: PointerEvent,
  onMove: (ev: PointerEvent) => void,
): void {
  const point = pointOf(item);
  const box = boxOf(item);
  trackDrag(target, e, onMove, () => {
    if (!overlay.has(item)) return; // removed while dragged
    if (kind === "move") {
      const after = pointOf(item);
      if (after.left !== point.left || after.top !== point.top)
        overlay.changed(item, { kind, before: point, after });
      return;
    }
    const after = boxOf(item);
    if (after.width !== box.width || after.height !== box.height)
      overlay.changed(item, { kind, before: box, after });
  });
}

export function attachMoveGesture(overlay: Overlay, item: OverlayItem): void {
  const el = item.el;
  el.addEventListener("pointerdown", (e) => {
    const target = e.target;
    if (target instanceof Element && target.classList.contains("handle")) return;
    if (el.classList.contains("editing")) return;
    e.preventDefault();
    releaseFocusFrom(el);
    selectItem(overlay, item);
    // Pointer movements are screen px; the item moves by as many page
    // units as they cover at the zoom the drag began at.
    const start = pointOf(item);
    const scale = scaleOfItem(item);
    const x0 = e.clientX;
    const y0 = e.clientY;
    dragChanging(overlay, item, "move", el, e, (ev) => {
      placeAt(item, movedPosition(start, (ev.clientX - x0) / scale, (ev.clientY - y0) / scale));
    });
  });
}

export function attachResizeHandle(overlay: Overlay, item: ImageItem): void {
  const handle = item.el.ownerDocument.createElement("div");
  handle.className = "handle resize";
  // The keyboard resizes with Ctrl+arrows; a reader need not meet the handle.
  handle.setAttribute("aria-hidden", "true");
  handle.addEventListener("pointerdown", (e) => {
    e.stopPropagation();
    e.preventDefault();
    releaseFocusFrom(item.el);
    selectItem(overlay, item);
    const x0 = e.clientX;
    const w0 = item.size.width;
    const scale = scaleOfItem(item);
    dragChanging(overlay, item, "resize", handle, e, (ev) => {
      sizeTo(
        item,
        resizedSize(w0, (ev.clientX - x0) / scale, item.aspect, MIN_IMAGE_WIDTH / scale),
      );
    });
  });
  item.el.appendChild(handle);
}

/** Gives the item its delete handle, beside a text's editor (never in its text). */
export function attachDeleteHandle(overlay: Overlay, item: OverlayItem): void {
  const handle = item.el.ownerDocument.createElement("div");
  handle.className = "handle delete";
  handle.textContent = "\u00d7";
  handle.title = "Delete";
  // Delete removes the selected item; the handle is for the pointer alone.
  handle.setAttribute("aria-hidden", "true");
  handle.addEventListener("pointerdown", (e) => {
    e.stopPropagation();
    e.preventDefault();
    overlay.remove(item);
  });
  item.el.appendChild(handle);
}

function focusInField(active: Element | null): boolean {
  return (
    active instanceof HTMLInputElement ||
    active instanceof HTMLTextAreaElement ||
    active instanceof HTMLSelectElement ||
    (active instanceof HTMLElement && active.isContentEditable)
  );
}

/** The window's Delete/Backspace rule. */
export function onDeleteKey(overlay: Overlay, e: KeyboardEvent): void {
  const item = overlay.selected;
  const active = document.activeElement;
  const removes = deleteKeyRemovesItem({
    key: e.key,
    hasSelection: item !== null,
    itemEditing: item?.el.classList.contains("editing") ?? false,
    itemFocused: item !== null && active === focusTargetOf(item),
    focusInField: focusInField(active),
  });
  if (!removes || !item) return;
  e.preventDefault();
  overlay.remove(item);
}
