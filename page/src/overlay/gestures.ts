// What the user does to an item once it is placed: drag it, drag a picture's
// resize handle, press its delete handle, or press Delete/Backspace.
import { deleteKeyRemovesItem } from "./model/deleteKey";
import { movedPosition, resizedSize } from "./model/resize";
import type { ImageItem, OverlayItem } from "../state";
import { boxOf, pointOf } from "./itemStyle";
import type { Overlay } from "./overlay";
import { selectItem } from "./selection";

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

/** Runs a drag that changes the given style properties of the item's element
 * and announces the move or resize at its end if they changed. */
function dragChanging(
  overlay: Overlay,
  item: OverlayItem,
  kind: "move" | "resize",
  properties: readonly ("left" | "top" | "width" | "height")[],
  target: HTMLElement,
  e: PointerEvent,
  onMove: (ev: PointerEvent) => void,
): void {
  const style = item.el.style;
  const before = properties.map((p) => style[p]);
  const point = pointOf(item);
  const box = boxOf(item);
  trackDrag(target, e, onMove, () => {
    if (!overlay.has(item)) return; // removed while dragged
    if (!properties.some((p, i) => style[p] !== before[i])) return;
    if (kind === "move") overlay.changed(item, { kind, before: point, after: pointOf(item) });
    else overlay.changed(item, { kind, before: box, after: boxOf(item) });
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
    const start = { left: el.offsetLeft, top: el.offsetTop };
    const x0 = e.clientX;
    const y0 = e.clientY;
    dragChanging(overlay, item, "move", ["left", "top"], el, e, (ev) => {
      const at = movedPosition(start, ev.clientX - x0, ev.clientY - y0);
      el.style.left = `${at.left}px`;
      el.style.top = `${at.top}px`;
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
    const w0 = item.el.offsetWidth;
    dragChanging(overlay, item, "resize", ["width", "height"], handle, e, (ev) => {
      const size = resizedSize(w0, ev.clientX - x0, item.aspect);
      item.el.style.width = `${size.width}px`;
      item.el.style.height = `${size.height}px`;
    });
  });
  item.el.appendChild(handle);
}

/** Creates the item's delete handle; returns it (a text item keeps it out of its text). */
export function attachDeleteHandle(overlay: Overlay, item: OverlayItem): HTMLDivElement {
  const handle = item.el.ownerDocument.createElement("div");
  handle.className = "handle delete";
  handle.textContent = "\u00d7";
  handle.title = "Delete";
  handle.contentEditable = "false";
  // Delete removes the selected item; the handle is for the pointer alone.
  handle.setAttribute("aria-hidden", "true");
  handle.addEventListener("pointerdown", (e) => {
    e.stopPropagation();
    e.preventDefault();
    overlay.remove(item);
  });
  item.el.appendChild(handle);
  return handle;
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
    itemFocused: item !== null && active === item.el,
    focusInField: focusInField(active),
  });
  if (!removes || !item) return;
  e.preventDefault();
  overlay.remove(item);
}
