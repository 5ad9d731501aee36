// The opened document's name as a screen reader finds it: the toolbar's
// heading (the file name, and whether it is modified) and the page's title.
import type { PageContext } from "../context";
import { documentTitle } from "../core/accessibleNames";

/** Names the heading and the title after the file name or the modified mark changed. */
export function showDocumentName(ctx: PageContext): void {
  const { els } = ctx;
  const name = els.docName.textContent ?? "";
  const modified = !els.docModified.hidden;
  if (name === "") {
    els.docTitle.setAttribute("aria-hidden", "true");
    els.docTitle.removeAttribute("aria-label");
  } else {
    els.docTitle.removeAttribute("aria-hidden");
    els.docTitle.setAttribute("aria-label", modified ? `${name}, modified` : name);
  }
  document.title = documentTitle(name, modified);
}
