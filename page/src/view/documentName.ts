// The opened document's name as a screen reader finds it: the toolbar's
// heading (the file name, and whether it is modified) and the page's title.
import type { PageContext } from "../context";
import { documentTitle } from "../core/accessibleNames";

/** Names the heading and the title after the file name or the modified mark changed. */
export function showDocumentName(ctx: PageContext): void {
  const { els } = ctx;
  const name = els.docName.textContent ?? "";
  const modified = !els.docModified.hidden;
  // Called at every change (each key typed): only what differs is set, as
  // a new title or label is news for the window and for screen readers.
  const title = els.docTitle;
  const label = modified ? `${name}, modified` : name;
  if (name === "") {
    if (title.getAttribute("aria-hidden") !== "true") title.setAttribute("aria-hidden", "true");
    if (title.hasAttribute("aria-label")) title.removeAttribute("aria-label");
  } else {
    if (title.hasAttribute("aria-hidden")) title.removeAttribute("aria-hidden");
    if (title.getAttribute("aria-label") !== label) title.setAttribute("aria-label", label);
  }
  const shown = documentTitle(name, modified);
  if (document.title !== shown) document.title = shown;
}
