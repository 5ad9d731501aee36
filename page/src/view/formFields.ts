// Reads the form's widgets of each page as it is laid out, keeps them in the
// context's form and announces them ("fields-found") for the screen.
import type { PageContext } from "../context";
import type { PDFPageProxy } from "./pdfjs";
import { widgetRecords } from "./model/widgetRecords";

/** Reads one page's widgets; `current` says whether the page still belongs to
 * the document shown when the reading ends. A page that cannot be read keeps
 * no widgets (it still shows as the file draws it). */
export async function readPageFields(
  ctx: PageContext,
  pageIndex: number,
  proxy: PDFPageProxy,
  current: () => boolean,
): Promise<void> {
  let annotations: unknown[];
  try {
    annotations = await proxy.getAnnotations({ intent: "display" });
  } catch (e) {
    console.warn(`The form fields of page ${pageIndex + 1} could not be read:`, e);
    return;
  }
  if (!current()) return;
  const widgets = widgetRecords(pageIndex, annotations);
  if (widgets.length === 0) return;
  ctx.form.setWidgets(pageIndex, widgets);
  ctx.events.emit("fields-found", { pageIndex, widgets });
}
