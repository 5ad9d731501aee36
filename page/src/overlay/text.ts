// STUB (overlay helper replaces): the one function that reads a text item's text.
import type { TextItem } from "../state";

/** The item's text as the user sees it: lines joined by "\n", without the delete handle. */
export function readItemText(item: TextItem): string {
  return item.el.firstChild?.textContent ?? "";
}
