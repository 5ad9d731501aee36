// The page's own context menu: "Insert text here" and "Insert image here…" at
// the point of a right-click on a page. The web view's menu never shows.
import { menuPosition } from "./model/menuPlacement";
import { addTextItem, chooseImage } from "./items";
import { pageScaleOf } from "../pageScale";
import type { Overlay } from "./overlay";

/** Shows the menu with its top-left corner at the window point (x, y), moved
 * left or up just enough to stay 8 px inside the window. */
export function showContextMenu(menu: HTMLElement, x: number, y: number): void {
  menu.removeAttribute("hidden"); // laid out first, so it can be measured
  const at = menuPosition(
    x,
    y,
    menu.offsetWidth,
    menu.offsetHeight,
    window.innerWidth,
    window.innerHeight,
  );
  menu.style.left = `${at.left}px`;
  menu.style.top = `${at.top}px`;
}

export function hideContextMenu(overlay: Overlay): void {
  overlay.ctx.els.contextMenu.hidden = true;
}

/** The document's context-menu request: opens the menu on a page's layer (an
 * item on it counts for its page), and nowhere else. */
export function onContextMenuRequest(overlay: Overlay, e: MouseEvent): void {
  e.preventDefault();
  const target = e.target instanceof Element ? e.target : null;
  // The items' layer lets presses through where it has no item.
  const layer =
    target?.closest(".layer") ??
    target?.closest(".page")?.querySelector<HTMLElement>(":scope > .layer") ??
    null;
  const pageIndex = layer ? overlay.pageSlots.findIndex((slot) => slot.layer === layer) : -1;
  if (!layer || pageIndex < 0) {
    hideContextMenu(overlay);
    return;
  }
  const rect = layer.getBoundingClientRect();
  const scale = pageScaleOf(layer);
  overlay.contextTarget = {
    pageIndex,
    left: (e.clientX - rect.left) / scale,
    top: (e.clientY - rect.top) / scale,
  };
  showContextMenu(overlay.ctx.els.contextMenu, e.clientX, e.clientY);
}

/** A click on one of the menu's entries runs its action at the recorded point. */
export function onContextMenuClick(overlay: Overlay, e: MouseEvent): void {
  const entry = e.target instanceof Element ? e.target.closest(".context-item") : null;
  const target = overlay.contextTarget;
  if (!entry || !target) return;
  const { pageIndex, left, top } = target;
  switch (entry.getAttribute("data-action")) {
    case "insert-text":
      addTextItem(overlay, pageIndex, { left, top });
      break;
    case "insert-image":
      overlay.pendingImagePlacement = { pageIndex, left, top };
      chooseImage(overlay);
      break;
  }
  hideContextMenu(overlay);
}

export function onWindowPointerDown(overlay: Overlay, e: PointerEvent): void {
  const menu = overlay.ctx.els.contextMenu;
  if (menu.hidden) return;
  if (e.target instanceof Node && menu.contains(e.target)) return;
  hideContextMenu(overlay);
}

export function onEscapeKey(overlay: Overlay, e: KeyboardEvent): void {
  if (e.key === "Escape") hideContextMenu(overlay);
}

export function onViewportScroll(overlay: Overlay): void {
  hideContextMenu(overlay);
}
