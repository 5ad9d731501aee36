// Reads the form's widgets of each page as it is laid out, keeps them in the
// context's form and announces them ("fields-found") for the screen.
import type { PageContext } from "../context";
import { invokeHost } from "../bridge";
import type { PDFPageProxy } from "./pdfjs";
import { widgetRecords } from "./model/widgetRecords";
import type { Quarter, ShownPage } from "../core/fieldGeometry";

/** How the page maps its PDF units to the page as shown, as pdf.js reads it. */
function shownPageOf(proxy: PDFPageProxy): ShownPage {
  const [a, b, c, d] = proxy.view;
  const uu = (proxy as { userUnit?: number }).userUnit;
  return {
    viewBox: [Math.min(a!, c!), Math.min(b!, d!), Math.max(a!, c!), Math.max(b!, d!)],
    rotation: ((((Math.round(proxy.rotate / 90) * 90) % 360) + 360) % 360) as Quarter,
    userUnit: typeof uu === "number" && uu > 0 ? uu : 1,
  };
}

/** Asks the worker for a page's annotations. The first page's are asked
 * while it draws, so its fields stand ready when its picture does. */
export function pageAnnotations(proxy: PDFPageProxy): Promise<unknown[]> {
  return proxy.getAnnotations({ intent: "display" });
}

/** Reads one page's widgets (from `asked`, annotations asked before, when
 * given); `current` says whether the page still belongs to the document
 * shown when the reading ends. A page that cannot be read keeps no widgets
 * (it still shows as the file draws it). */
export async function readPageFields(
  ctx: PageContext,
  pageIndex: number,
  proxy: PDFPageProxy,
  current: () => boolean,
  asked?: Promise<unknown[]>,
): Promise<void> {
  let annotations: unknown[];
  try {
    annotations = await (asked ?? pageAnnotations(proxy));
  } catch (e) {
    console.warn(`The form fields of page ${pageIndex + 1} could not be read:`, e);
    return;
  }
  if (!current()) return;
  const widgets = widgetRecords(pageIndex, annotations);
  if (widgets.length === 0) return;
  ctx.form.setWidgets(pageIndex, widgets);
  ctx.events.emit("fields-found", { pageIndex, widgets, page: shownPageOf(proxy) });
}

/** The names the host finds for the form's fields where the viewer sees none
 * (a field's /TU, else its parent's, by full name). An empty map when the
 * host did not read the document or cannot answer: the fields then keep the
 * names the viewer gave them. */
export async function hostFieldNames(ctx: PageContext): Promise<ReadonlyMap<string, string>> {
  const { token, password } = ctx.doc;
  if (!token) return new Map();
  try {
    const answer = await invokeHost("pdf_field_names", { token, password });
    if (!answer || typeof answer !== "object" || Array.isArray(answer)) return new Map();
    return new Map(
      Object.entries(answer as Record<string, unknown>).filter(
        (e): e is [string, string] => typeof e[1] === "string" && e[1].trim() !== "",
      ),
    );
  } catch (e) {
    console.warn("The form's field names could not be read:", e);
    return new Map();
  }
}
