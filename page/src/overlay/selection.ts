// The one selected item, and the toolbar controls that follow a selected text.
import { controlValueForFontSize } from "../core/fontSize";
import type { OverlayItem } from "../state";
import type { Overlay } from "./overlay";

/** Selects `item`, or none. Selecting a text item shows its size and colour in
 * the toolbar; selecting a picture, or none, leaves the controls alone. */
export function selectItem(overlay: Overlay, item: OverlayItem | null): void {
  const previous = overlay.selected;
  if (previous && previous !== item) previous.el.classList.remove("selected");
  overlay.selected = item;
  if (!item) return;
  item.el.classList.add("selected");
  if (item.type === "text") {
    const { els } = overlay.ctx;
    const size = controlValueForFontSize(item.fontPt);
    els.fontSize.value = size === null ? "" : String(size);
    els.textColor.value = item.color;
  }
}
