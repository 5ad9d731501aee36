// The one selected item, and the toolbar controls that follow a selected text.
import { controlValueForFontSize } from "../core/fontSize";
import { els } from "../dom";
import { editor, type OverlayItem } from "../state";

/** Selects `item`, or none. Selecting a text item shows its size and colour in
 * the toolbar; selecting a picture, or none, leaves the controls alone. */
export function selectItem(item: OverlayItem | null): void {
  const previous = editor.selectedItem;
  if (previous && previous !== item) previous.el.classList.remove("selected");
  editor.selectedItem = item;
  if (!item) return;
  item.el.classList.add("selected");
  if (item.type === "text") {
    const size = controlValueForFontSize(item.el.style.fontSize);
    els.fontSize.value = size === null ? "" : String(size);
    els.textColor.value = item.color;
  }
}
