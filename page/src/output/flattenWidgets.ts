// Form fields drawn into their pages: a widget's appearance becomes part of
// the page content and the widget leaves the page and the form. Works on the
// document's own objects only: pdf-lib's form layer would strip XFA and
// regenerate every appearance in its own font.
import {
  PDFArray,
  PDFDict,
  PDFName,
  PDFNumber,
  PDFOperator,
  PDFOperatorNames as Ops,
  PDFRef,
  PDFStream,
  concatTransformationMatrix,
  drawObject,
  endMarkedContent,
  popGraphicsState,
  pushGraphicsState,
  type PDFContext,
  type PDFDocument,
  type PDFObject,
  type PDFPage,
} from "pdf-lib";
import {
  AnnotationFlag,
  boxesOverlap,
  matrixOf,
  placeAppearance,
  printed,
  shownOnScreen,
  type PlacedAppearance,
} from "./model/appearanceMapping";
import { normalizeBox, type Box, type PageView } from "./model/pageMapping";

const FIELD_PUSH_BUTTON = 1 << 16;

/** What a flattening needs of each page: its view, and a call made once before
 * anything is drawn on it (it leaves the page's own content balanced). */
export interface PageAccess {
  viewOf(pageIndex: number): PageView;
  readyToDraw(pageIndex: number): void;
}

interface Widget {
  /** The /Annots entry: a reference, or (rarely) the dictionary itself. */
  entry: PDFObject;
  dict: PDFDict;
  flags: number;
  /** The normal appearance chosen by /AS, and how it lands on the page;
   * null when it has none that can be drawn. */
  appearance: { ref: PDFRef; stream: PDFStream; placed: PlacedAppearance } | null;
  pushButton: boolean;
  /** A signature field that holds a signature: it stays as it is, so that a
   * copy saved as an update keeps the signature where readers look for it. */
  signed: boolean;
}

function numberOf(ctx: PDFContext, obj: PDFObject | undefined): number | undefined {
  const value = obj === undefined ? undefined : ctx.lookup(obj);
  return value instanceof PDFNumber ? value.asNumber() : undefined;
}

function numbersOf(ctx: PDFContext, obj: PDFObject | undefined): unknown {
  const value = obj === undefined ? undefined : ctx.lookup(obj);
  if (!(value instanceof PDFArray)) return undefined;
  return value.asArray().map((entry) => numberOf(ctx, entry));
}

function dictOf(ctx: PDFContext, obj: PDFObject | undefined): PDFDict | undefined {
  const value = obj === undefined ? undefined : ctx.lookup(obj);
  return value instanceof PDFDict ? value : undefined;
}

function arrayOf(ctx: PDFContext, obj: PDFObject | undefined): PDFArray | undefined {
  const value = obj === undefined ? undefined : ctx.lookup(obj);
  return value instanceof PDFArray ? value : undefined;
}

/** A field attribute as the field tree passes it down (/FT, /Ff). */
function inherited(ctx: PDFContext, dict: PDFDict, key: PDFName): PDFObject | undefined {
  const seen = new Set<PDFDict>();
  for (let node: PDFDict | undefined = dict; node && !seen.has(node);) {
    seen.add(node);
    const value = node.get(key);
    if (value !== undefined) return ctx.lookup(value);
    node = dictOf(ctx, node.get(PDFName.of("Parent")));
  }
  return undefined;
}

/** The normal appearance a viewer draws: /AP /N itself when it is a stream,
 * else the state /AS names. */
function normalAppearance(ctx: PDFContext, widget: PDFDict): PDFRef | undefined {
  const normal = dictOf(ctx, widget.get(PDFName.of("AP")))?.get(PDFName.of("N"));
  if (normal instanceof PDFRef && ctx.lookup(normal) instanceof PDFStream) return normal;
  const states = dictOf(ctx, normal);
  const state = widget.get(PDFName.of("AS"));
  if (!states || !(state instanceof PDFName)) return undefined;
  const chosen = states.get(state);
  return chosen instanceof PDFRef && ctx.lookup(chosen) instanceof PDFStream ? chosen : undefined;
}

function readWidget(ctx: PDFContext, entry: PDFObject, view: PageView): Widget | null {
  const dict = ctx.lookup(entry);
  if (!(dict instanceof PDFDict)) return null;
  if (dict.get(PDFName.of("Subtype")) !== PDFName.of("Widget")) return null;
  const flags = numberOf(ctx, dict.get(PDFName.of("F"))) ?? 0;
  const ft = inherited(ctx, dict, PDFName.of("FT"));
  const ff = inherited(ctx, dict, PDFName.of("Ff"));
  const pushButton =
    ft === PDFName.of("Btn") &&
    ff instanceof PDFNumber &&
    (ff.asNumber() & FIELD_PUSH_BUTTON) !== 0;
  const signed = ft === PDFName.of("Sig") && inherited(ctx, dict, PDFName.of("V")) !== undefined;
  let appearance: Widget["appearance"] = null;
  const ref = normalAppearance(ctx, dict);
  const rect = normalizeBox(numbersOf(ctx, dict.get(PDFName.of("Rect"))));
  if (ref && rect) {
    const stream = ctx.lookup(ref) as PDFStream;
    const bbox = normalizeBox(numbersOf(ctx, stream.dict.get(PDFName.of("BBox"))));
    const placed =
      bbox &&
      placeAppearance({
        bbox,
        matrix: matrixOf(numbersOf(ctx, stream.dict.get(PDFName.of("Matrix")))),
        rect,
        pageRotation: view.rotation,
        noRotate: (flags & AnnotationFlag.NoRotate) !== 0,
      });
    if (placed) appearance = { ref, stream, placed };
  }
  return { entry, dict, flags, appearance, pushButton, signed };
}

/** The widgets on a page, in /Annots order. */
function widgetsOf(page: PDFPage, view: PageView): Widget[] {
  const ctx = page.doc.context;
  const annots = arrayOf(ctx, page.node.get(PDFName.Annots));
  if (!annots) return [];
  const widgets: Widget[] = [];
  for (const entry of annots.asArray()) {
    const widget = readWidget(ctx, entry, view);
    if (widget) widgets.push(widget);
  }
  return widgets;
}

/** The name under which the page's content refers to the optional content
 * group (a layer the reader may switch off) `group`. */
function layerName(page: PDFPage, group: PDFRef): PDFName {
  const ctx = page.doc.context;
  const resources = page.node.Resources()!;
  let properties = dictOf(ctx, resources.get(PDFName.of("Properties")));
  if (!properties) {
    properties = ctx.obj({});
    resources.set(PDFName.of("Properties"), properties);
  }
  for (const [key, value] of properties.entries()) if (value === group) return key;
  let n = 0;
  while (properties.has(PDFName.of(`FieldLayer${n}`))) n++;
  const key = PDFName.of(`FieldLayer${n}`);
  properties.set(key, group);
  return key;
}

/** Draws the widget's appearance into the page's content, where a viewer
 * shows it; in the widget's layer when it belongs to one, so that it still
 * shows and hides with it. */
function drawAppearance(page: PDFPage, widget: Widget, names: Map<PDFRef, PDFName>): void {
  const { ref, stream, placed } = widget.appearance!;
  // Viewers draw an annotation's appearance as a form whether or not it says
  // so; `Do` draws it only when it does.
  stream.dict.set(PDFName.of("Type"), PDFName.of("XObject"));
  stream.dict.set(PDFName.of("Subtype"), PDFName.of("Form"));
  let name = names.get(ref);
  if (!name) {
    name = page.node.newXObject("Field", ref);
    names.set(ref, name);
  }
  const draw = [
    pushGraphicsState(),
    concatTransformationMatrix(...placed.cm),
    drawObject(name),
    popGraphicsState(),
  ];
  const group = widget.dict.get(PDFName.of("OC"));
  if (group instanceof PDFRef && dictOf(page.doc.context, group)) {
    const layer = layerName(page, group);
    draw.unshift(PDFOperator.of(Ops.BeginMarkedContentSequence, [PDFName.of("OC"), layer]));
    draw.push(endMarkedContent());
  }
  page.pushOperators(...draw);
}

/** The form's dictionary, with the lists a removed field must leave. */
interface Form {
  acroForm: PDFDict | undefined;
  fields: PDFArray | undefined;
  /** The calculation order: fields whose values other fields compute. */
  calculated: PDFArray | undefined;
}

function formOf(doc: PDFDocument): Form {
  const ctx = doc.context;
  const acroForm = dictOf(ctx, doc.catalog.get(PDFName.of("AcroForm")));
  return {
    acroForm,
    fields: arrayOf(ctx, acroForm?.get(PDFName.of("Fields"))),
    calculated: arrayOf(ctx, acroForm?.get(PDFName.of("CO"))),
  };
}

/** Whether the document has a form with fields. */
export function hasFormFields(doc: PDFDocument): boolean {
  return (formOf(doc).fields?.size() ?? 0) > 0;
}

function removeEntry(array: PDFArray | undefined, entry: PDFObject): boolean {
  if (!array) return false;
  let removed = false;
  for (let i = array.size() - 1; i >= 0; i--) {
    if (array.get(i) === entry) {
      array.remove(i);
      removed = true;
    }
  }
  return removed;
}

/** Takes a widget out of the field tree: from its field's /Kids, and the
 * field itself (up the tree) once it has no widget left. */
function detachWidget(ctx: PDFContext, form: Form, widget: Widget): void {
  if (!(widget.entry instanceof PDFRef)) return; // a direct widget belongs to no field
  let ref: PDFRef = widget.entry;
  let dict: PDFDict = widget.dict;
  const seen = new Set<PDFRef>([ref]);
  for (;;) {
    removeEntry(form.calculated, ref);
    const parentRef = dict.get(PDFName.of("Parent"));
    const parent = dictOf(ctx, parentRef);
    if (!(parentRef instanceof PDFRef) || !parent || seen.has(parentRef)) break;
    seen.add(parentRef);
    const kids = arrayOf(ctx, parent.get(PDFName.of("Kids")));
    removeEntry(kids, ref);
    if (kids && kids.size() > 0) return;
    ref = parentRef;
    dict = parent;
  }
  removeEntry(form.fields, ref);
}

/** Removes the form when no field is left in it. */
function dropEmptyForm(doc: PDFDocument, form: Form): void {
  if (form.acroForm && (form.fields?.size() ?? 0) === 0) {
    doc.catalog.delete(PDFName.of("AcroForm"));
  }
}

/** Takes the given widgets off the page's /Annots (and /Annots off the page
 * when nothing is left in it). */
function removeFromPage(page: PDFPage, widgets: readonly Widget[]): void {
  const ctx = page.doc.context;
  const annots = arrayOf(ctx, page.node.get(PDFName.Annots));
  if (!annots) return;
  for (const widget of widgets) removeEntry(annots, widget.entry);
  if (annots.size() === 0) page.node.delete(PDFName.Annots);
}

/** Draws beneath the items every shown widget that one of them covers, and
 * takes those widgets out of the page and the form: an annotation is painted
 * over the page content, so a widget with a background would hide the item
 * in every viewer. Widgets nothing covers stay fillable. `itemBoxes`: per page
 * index, the items' boxes in default user space. Gives how many widgets were
 * drawn. */
export function flattenCoveredWidgets(
  doc: PDFDocument,
  itemBoxes: ReadonlyMap<number, readonly Box[]>,
  access: PageAccess,
): number {
  const pages = doc.getPages();
  const form = formOf(doc);
  let count = 0;
  for (const [pageIndex, boxes] of itemBoxes) {
    const page = pages[pageIndex];
    if (!page || boxes.length === 0) continue;
    const covered = widgetsOf(page, access.viewOf(pageIndex)).filter(
      (w) =>
        !w.signed &&
        w.appearance &&
        shownOnScreen(w.flags) &&
        boxes.some((box) => boxesOverlap(box, w.appearance!.placed.covers)),
    );
    if (covered.length === 0) continue;
    access.readyToDraw(pageIndex);
    const names = new Map<PDFRef, PDFName>();
    for (const widget of covered) {
      drawAppearance(page, widget, names);
      detachWidget(doc.context, form, widget);
    }
    removeFromPage(page, covered);
    count += covered.length;
  }
  dropEmptyForm(doc, form);
  return count;
}

/** Draws every printed widget into its page and removes the form: what is
 * left looks as the form did on paper and can no longer be filled. Push
 * buttons, and widgets that neither show nor print, go without a trace; links
 * and comments stay. Gives how many widgets were drawn. */
export function flattenAllWidgets(doc: PDFDocument, access: PageAccess): number {
  let count = 0;
  const form = formOf(doc);
  let keptSignatures = false;
  doc.getPages().forEach((page, pageIndex) => {
    const all = widgetsOf(page, access.viewOf(pageIndex));
    const widgets = all.filter((w) => !w.signed);
    if (widgets.length < all.length) keptSignatures = true;
    if (widgets.length === 0) return;
    const drawn = widgets.filter(
      (w) => w.appearance && !w.pushButton && printed(w.flags) && shownOnScreen(w.flags),
    );
    if (drawn.length > 0) access.readyToDraw(pageIndex);
    const names = new Map<PDFRef, PDFName>();
    for (const widget of drawn) drawAppearance(page, widget, names);
    for (const widget of widgets) detachWidget(doc.context, form, widget);
    removeFromPage(page, widgets);
    count += drawn.length;
  });
  // A signature made before stays in the form: the rest of it goes.
  if (!keptSignatures) doc.catalog.delete(PDFName.of("AcroForm"));
  return count;
}
