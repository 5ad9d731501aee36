// Finds a form's widgets in the copy being written, page by page through each
// page's /Annots (widgets missing from /Fields count too), with what the
// writer needs of each: its key, its field, its inherited attributes.
import {
  PDFArray,
  PDFBool,
  PDFDict,
  PDFHexString,
  PDFName,
  PDFNumber,
  PDFString,
  type PDFDocument,
  type PDFObject,
  type PDFPage,
} from "pdf-lib";
import {
  fieldKind,
  fullName,
  inherited,
  normalRect,
  ordinals,
  terminalField,
  type FieldKind,
  type FieldNode,
  type WidgetKey,
} from "../core/formField";

export interface FileWidget extends WidgetKey {
  page: PDFPage;
  dict: PDFDict;
  /** The field that holds the value (radio kids share their group's). */
  terminal: PDFDict;
  kind: FieldKind | null;
  ff: number;
  da: string | null;
  align: 0 | 1 | 2;
  maxLen: number;
  /** A button widget's on-state, as its /AP /N names it. */
  onState: PDFName | null;
  /** The name the screen gave a radio that came without looks (its on-state
   * is then written under another name). */
  madeState?: string;
}

export interface FormInFile {
  acroForm: PDFDict | null;
  widgets: FileWidget[];
}

/** Plain values of the entries a field tree reading needs. */
function plainOf(obj: PDFObject | undefined): unknown {
  if (obj instanceof PDFString || obj instanceof PDFHexString) return obj.decodeText();
  if (obj instanceof PDFName) return obj.decodeText();
  if (obj instanceof PDFNumber) return obj.asNumber();
  if (obj instanceof PDFBool) return obj.asBoolean();
  return obj;
}

export function fieldTree(doc: PDFDocument): FieldNode<PDFDict> {
  const lookup = (obj: PDFObject | undefined) =>
    obj === undefined ? undefined : doc.context.lookup(obj);
  return {
    own: (node, key) => plainOf(lookup(node.get(PDFName.of(key)))),
    parent: (node) => {
      const p = lookup(node.get(PDFName.of("Parent")));
      return p instanceof PDFDict ? p : null;
    },
  };
}

export function acroFormOf(doc: PDFDocument): PDFDict | null {
  const form = doc.context.lookup(doc.catalog.get(PDFName.of("AcroForm")));
  return form instanceof PDFDict ? form : null;
}

/** A dictionary entry, looked up. */
export function entry(doc: PDFDocument, dict: PDFDict, key: string): PDFObject | undefined {
  const value = dict.get(PDFName.of(key));
  return value === undefined ? undefined : doc.context.lookup(value);
}

/** The widget's appearance states in /AP /N (a dictionary of states), or null. */
export function normalStates(doc: PDFDocument, widget: PDFDict): PDFDict | null {
  const ap = entry(doc, widget, "AP");
  if (!(ap instanceof PDFDict)) return null;
  const n = entry(doc, ap, "N");
  return n instanceof PDFDict ? n : null;
}

function onStateOf(doc: PDFDocument, widget: PDFDict): PDFName | null {
  const states = normalStates(doc, widget);
  if (!states) return null;
  return states.keys().find((k) => k.decodeText() !== "Off") ?? null;
}

const asNumber = (v: unknown, fallback: number) =>
  typeof v === "number" && Number.isFinite(v) ? v : fallback;

/** Every widget of every page, in page and /Annots order. */
export function locateWidgets(doc: PDFDocument, pages: readonly PDFPage[]): FormInFile {
  const acroForm = acroFormOf(doc);
  const tree = fieldTree(doc);
  const formDA = acroForm ? tree.own(acroForm, "DA") : undefined;
  const formQ = acroForm ? tree.own(acroForm, "Q") : undefined;
  const widgets: FileWidget[] = [];
  pages.forEach((page, pageIndex) => {
    const annots = entry(doc, page.node, "Annots");
    if (!(annots instanceof PDFArray)) return;
    const found: Omit<FileWidget, "ordinal">[] = [];
    const seen = new Set<PDFDict>();
    for (let i = 0; i < annots.size(); i++) {
      const dict = annots.lookup(i);
      if (!(dict instanceof PDFDict) || seen.has(dict)) continue;
      seen.add(dict);
      if (tree.own(dict, "Subtype") !== "Widget") continue;
      const rectObj = entry(doc, dict, "Rect");
      const rect =
        rectObj instanceof PDFArray
          ? normalRect(rectObj.asArray().map((v) => asNumber(plainOf(doc.context.lookup(v)), NaN)))
          : null;
      if (!rect) continue;
      const ff = asNumber(inherited(tree, dict, "Ff"), 0);
      const ft = inherited(tree, dict, "FT");
      const da = inherited(tree, dict, "DA") ?? formDA;
      const q = asNumber(inherited(tree, dict, "Q") ?? formQ, 0);
      found.push({
        name: fullName(tree, dict),
        pageIndex,
        rect,
        page,
        dict,
        terminal: terminalField(tree, dict),
        kind: fieldKind(typeof ft === "string" ? ft : null, ff),
        ff,
        da: typeof da === "string" ? da : null,
        align: q === 1 || q === 2 ? q : 0,
        maxLen: Math.max(0, Math.floor(asNumber(inherited(tree, dict, "MaxLen"), 0))),
        onState: onStateOf(doc, dict),
      });
    }
    const order = ordinals(found.map((w) => w.name));
    found.forEach((w, i) => widgets.push({ ...w, ordinal: order[i]! }));
  });
  return { acroForm, widgets };
}
