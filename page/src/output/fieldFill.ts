// Fills a form's fields in the copy being written: each new value goes into
// the field (/V, and /AS for boxes and radios, reusing the file's own state
// names), and every text or choice widget that shows a new value, or that
// left its look to the viewer, gets an appearance drawn with the host's
// shaping. Planned before the fonts are cut down (its glyphs join the items'
// subsets), written after.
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
import { parseDefaultAppearance } from "../core/defaultAppearance";
import { planFieldText } from "../core/fieldText";
import type { FontHost } from "../core/fontHost";
import {
  buttonBehaviour,
  choiceBehaviour,
  FieldFlag,
  limitGraphemes,
  madeRadioState,
  OFF,
  sameWidget,
  textBehaviour,
  type FieldEntry,
  type FieldValue,
} from "../core/formField";
import { toHex } from "../core/encoding";
import { pdfTextBytes, storedLineBreaks } from "../core/pdfTextString";
import {
  widgetFrame,
  writeAppearance,
  type AppearanceContent,
  type PlacedLine,
} from "./fieldAppearance";
import { writeButtonAppearance } from "./buttonAppearance";
import { entry, fieldTree, locateWidgets, normalStates, type FileWidget } from "./fieldLocate";
import {
  SaveRefusal,
  uncoveredCharacterMessage,
  type ShapedRequest,
  type ShapedTexts,
} from "./shapedText";

/** What filling needs to write once the fonts are embedded. */
export interface FormPlan {
  acroForm: PDFDict | null;
  widgets: FileWidget[];
  entries: { entry: FieldEntry; widgets: FileWidget[] }[];
  appearances: { widget: FileWidget; content: AppearanceContent }[];
  requests: ShapedRequest[];
  /** The form asked viewers to draw its fields (/NeedAppearances). */
  needAppearances: boolean;
  /** A widget that relied on the viewer could not be given a look. */
  incomplete: boolean;
}

/** A field value the file holds, as the screen would give it. */
function fileValue(doc: PDFDocument, w: FileWidget): FieldValue | null {
  const tree = fieldTree(doc);
  let node: PDFDict | null = w.terminal;
  const seen = new Set<PDFDict>();
  while (node && !seen.has(node)) {
    seen.add(node);
    const v = entry(doc, node, "V");
    if (v instanceof PDFString || v instanceof PDFHexString) return v.decodeText();
    if (v instanceof PDFName) return v.decodeText();
    if (v instanceof PDFArray) {
      return v
        .asArray()
        .map((x) => doc.context.lookup(x))
        .filter((x) => x instanceof PDFString || x instanceof PDFHexString)
        .map((x) => (x as PDFString).decodeText());
    }
    node = tree.parent(node);
  }
  return null;
}

interface ChoiceOption {
  exportValue: string;
  display: string;
}

function textOf(obj: PDFObject | undefined): string | null {
  return obj instanceof PDFString || obj instanceof PDFHexString ? obj.decodeText() : null;
}

/** /Opt of a choice field: strings, or [export, display] pairs. */
function choiceOptions(doc: PDFDocument, w: FileWidget): ChoiceOption[] {
  const tree = fieldTree(doc);
  let node: PDFDict | null = w.dict;
  const seen = new Set<PDFDict>();
  while (node && !seen.has(node)) {
    seen.add(node);
    const opt = entry(doc, node, "Opt");
    if (opt instanceof PDFArray) {
      return opt.asArray().flatMap((raw) => {
        const o = doc.context.lookup(raw);
        const single = textOf(o);
        if (single !== null) return [{ exportValue: single, display: single }];
        if (o instanceof PDFArray && o.size() >= 2) {
          const ex = textOf(o.lookup(0));
          const di = textOf(o.lookup(1));
          if (ex !== null) return [{ exportValue: ex, display: di ?? ex }];
        }
        return [];
      });
    }
    node = tree.parent(node);
  }
  return [];
}

const asList = (v: FieldValue | null): string[] =>
  v === null ? [] : typeof v === "string" ? [v] : [...v];

/** Lays out and shapes one widget's text; gives what its appearance draws. */
async function planAppearance(
  doc: PDFDocument,
  w: FileWidget,
  value: FieldValue | null,
  host: FontHost,
): Promise<{ content: AppearanceContent; requests: ShapedRequest[] }> {
  const [x1, y1, x2, y2] = w.rect;
  const frame = widgetFrame(doc, w.dict, x2 - x1, y2 - y1);
  const ti = w.kind === "list" ? entry(doc, w.terminal, "TI") : undefined;
  const plan = await planFieldText(
    {
      kind: w.kind ?? "text",
      flags: w.ff,
      maxLen: w.maxLen,
      align: w.align,
      appearance: parseDefaultAppearance(w.da),
      box: { width: frame.width, height: frame.height, border: frame.borderWidth },
      options:
        w.kind === "combo" || w.kind === "list"
          ? choiceOptions(doc, w).map((o) => ({ exportValue: o.exportValue, display: o.display }))
          : [],
      topIndex: ti instanceof PDFNumber ? Math.floor(ti.asNumber()) : 0,
    },
    value,
    host,
  );
  if (plan.missing !== undefined) throw new SaveRefusal(uncoveredCharacterMessage(plan.missing));
  const requests: ShapedRequest[] = [];
  const lines: PlacedLine[] = plan.lines.map((line) => {
    const request: ShapedRequest = { text: line.text, shaped: line.shaped, faces: plan.faces };
    requests.push(request);
    return { request, x: line.x, baseline: line.baseline };
  });
  const content: AppearanceContent = {
    frame,
    size: plan.size,
    color: plan.color,
    clip: plan.clip,
    lines,
    highlights: plan.highlights,
  };
  return { content, requests };
}

const TEXT_KINDS = new Set(["text", "combo", "list"]);

/** Plans the filling of `entries` (null when there is nothing to fill). A
 * value for a field the copy lacks is refused: the copy would silently drop it. */
export async function planForm(
  doc: PDFDocument,
  pages: readonly PDFPage[],
  entries: readonly FieldEntry[],
  host: FontHost | undefined,
): Promise<FormPlan | null> {
  if (entries.length === 0) return null;
  const { acroForm, widgets } = locateWidgets(doc, pages);
  const byName = new Map<string, FileWidget[]>();
  for (const w of widgets) {
    const list = byName.get(w.name);
    if (list) list.push(w);
    else byName.set(w.name, [w]);
  }
  const plan: FormPlan = {
    acroForm,
    widgets,
    entries: [],
    appearances: [],
    requests: [],
    incomplete: false,
    needAppearances:
      !!acroForm &&
      entry(doc, acroForm, "NeedAppearances") instanceof PDFBool &&
      (entry(doc, acroForm, "NeedAppearances") as PDFBool).asBoolean(),
  };
  const values = new Map<string, FieldEntry>();
  for (const e of entries) {
    const found = byName.get(e.name);
    if (!found) throw new Error(`The form field “${e.name}” is not in the document being saved.`);
    plan.entries.push({ entry: e, widgets: found });
    values.set(e.name, e);
  }
  if (!host)
    throw new Error("Filling form fields needs the host's fonts, which are not available.");
  // Widgets whose look this program draws: those showing a new value, those
  // that leave their look to the viewer, those without any.
  const drawn = widgets.filter(
    (w) =>
      w.kind !== null &&
      TEXT_KINDS.has(w.kind) &&
      !textBehaviour(w.ff, w.maxLen).fileSelect &&
      (values.has(w.name) || plan.needAppearances || !entry(doc, w.dict, "AP")),
  );
  const planned = await Promise.all(
    drawn.map(async (w) => {
      const entry = values.get(w.name);
      try {
        return await planAppearance(doc, w, entry?.value ?? fileValue(doc, w), host);
      } catch (e) {
        // A field the user did not fill keeps the look it had rather than
        // stopping the save (its text may need a font this system lacks).
        if (entry || !(e instanceof SaveRefusal)) throw e;
        plan.incomplete = true;
        return null;
      }
    }),
  );
  planned.forEach((p, i) => {
    if (!p) return;
    plan.appearances.push({ widget: drawn[i]!, content: p.content });
    plan.requests.push(...p.requests);
  });
  return plan;
}

function textString(text: string): PDFHexString {
  return PDFHexString.of(toHex(pdfTextBytes(text)));
}

/** Whether `w` is on for the field state `state` (its own name, or the one
 * the screen gave a radio without looks). */
const standsFor = (w: FileWidget, state: string) =>
  w.onState !== null && (w.onState.decodeText() === state || w.madeState === state);

/** The on-state name object a widget's /AP gives `state`, else a new one. */
function stateName(widgets: readonly FileWidget[], state: string): PDFName {
  return widgets.find((w) => standsFor(w, state))?.onState ?? PDFName.of(state);
}

function writeButton(e: FieldEntry, widgets: FileWidget[]): void {
  const state = typeof e.value === "string" ? e.value : (e.value[0] ?? OFF);
  const off = PDFName.of(OFF);
  const on = state === OFF ? off : stateName(widgets, state);
  const { inUnison } = buttonBehaviour(widgets[0]!.ff);
  const chosen = e.widget && !inUnison ? widgets.find((w) => sameWidget(w, e.widget!)) : undefined;
  for (const w of widgets) {
    const lit = state !== OFF && standsFor(w, state) && (!chosen || chosen === w);
    w.dict.set(PDFName.of("AS"), lit ? w.onState! : off);
  }
  const terminals = new Set(widgets.map((w) => w.terminal));
  for (const t of terminals) t.set(PDFName.of("V"), on);
}

function writeText(doc: PDFDocument, e: FieldEntry, widgets: FileWidget[]): void {
  const w0 = widgets[0]!;
  const t = textBehaviour(w0.ff, w0.maxLen);
  const text = typeof e.value === "string" ? e.value : (e.value[0] ?? "");
  const stored = limitGraphemes(t.multiline ? storedLineBreaks(text) : text, w0.maxLen);
  for (const terminal of new Set(widgets.map((w) => w.terminal))) {
    // A password is never stored; only its masked look is.
    if (t.password) terminal.delete(PDFName.of("V"));
    else terminal.set(PDFName.of("V"), textString(stored));
    // Rich text would be shown instead of the plain value.
    terminal.delete(PDFName.of("RV"));
    const ff = entry(doc, terminal, "Ff");
    if (ff instanceof PDFNumber && (ff.asNumber() & FieldFlag.RichText) !== 0) {
      terminal.set(PDFName.of("Ff"), PDFNumber.of(ff.asNumber() & ~FieldFlag.RichText));
    }
  }
}

function writeChoice(doc: PDFDocument, e: FieldEntry, widgets: FileWidget[]): void {
  const w0 = widgets[0]!;
  const chosen = asList(e.value);
  const { multiSelect } = choiceBehaviour(w0.ff);
  const picked = multiSelect ? chosen : chosen.slice(0, 1);
  const options = choiceOptions(doc, w0);
  const indices = picked
    .map((v) => options.findIndex((o) => o.exportValue === v))
    .filter((i) => i >= 0)
    .sort((a, b) => a - b);
  for (const terminal of new Set(widgets.map((w) => w.terminal))) {
    if (picked.length === 0) terminal.delete(PDFName.of("V"));
    else if (picked.length === 1) terminal.set(PDFName.of("V"), textString(picked[0]!));
    else terminal.set(PDFName.of("V"), doc.context.obj(picked.map(textString)));
    if (indices.length === picked.length && picked.length > 0)
      terminal.set(PDFName.of("I"), doc.context.obj(indices));
    else terminal.delete(PDFName.of("I"));
  }
}

/** Whether a check box or radio widget can show itself without the viewer. */
function buttonDrawn(doc: PDFDocument, w: FileWidget): boolean {
  return normalStates(doc, w.dict) !== null && w.onState !== null;
}

/** A radio's export value from its group's /Opt, at the widget's place
 * among the group's kids. */
function optionState(doc: PDFDocument, w: FileWidget): string | null {
  const kids = entry(doc, w.terminal, "Kids");
  const opt = entry(doc, w.terminal, "Opt");
  if (!(kids instanceof PDFArray) || !(opt instanceof PDFArray)) return null;
  const at = kids.asArray().findIndex((k) => doc.context.lookup(k) === w.dict);
  const v = at >= 0 && at < opt.size() ? opt.lookup(at) : undefined;
  const text = v instanceof PDFString || v instanceof PDFHexString ? v.decodeText() : "";
  return text !== "" && text !== OFF ? text : null;
}

/** The on-state a box without its own looks stands for: its /AS; a radio's
 * export value from /Opt, else the name the screen gave it; a check box's
 * value it is given or holds, else the customary "Yes". */
function missingOnState(doc: PDFDocument, w: FileWidget, value: FieldValue | null): string {
  const as = entry(doc, w.dict, "AS");
  if (as instanceof PDFName && as.decodeText() !== OFF) return as.decodeText();
  if (w.kind === "radio") return optionState(doc, w) ?? madeRadioState(w.pageIndex, w.ordinal);
  const v = typeof value === "string" ? value : null;
  return v && v !== OFF ? v : "Yes";
}

/** Gives check boxes and radios without looks of their own a pair drawn here, each
 * showing the state its field holds. */
function drawMissingButtons(doc: PDFDocument, plan: FormPlan): void {
  const values = new Map(plan.entries.map(({ entry: e }) => [e.name, e.value] as const));
  for (const w of plan.widgets) {
    if ((w.kind !== "checkbox" && w.kind !== "radio") || buttonDrawn(doc, w)) continue;
    const held = fileValue(doc, w);
    const on = missingOnState(doc, w, values.get(w.name) ?? held);
    if (w.kind === "radio") w.madeState = madeRadioState(w.pageIndex, w.ordinal);
    w.onState = writeButtonAppearance(doc, w, on);
    const lit = held === on;
    w.dict.set(PDFName.of("AS"), lit ? w.onState : PDFName.of(OFF));
  }
}

/** Writes the planned values and appearances into the copy. */
export function writeForm(doc: PDFDocument, plan: FormPlan, shaped: ShapedTexts): void {
  drawMissingButtons(doc, plan);
  for (const { entry: e, widgets } of plan.entries) {
    const kind = widgets[0]!.kind;
    if (kind === "checkbox" || kind === "radio") writeButton(e, widgets);
    else if (kind === "text") writeText(doc, e, widgets);
    else if (kind === "combo" || kind === "list") writeChoice(doc, e, widgets);
  }
  for (const { widget, content } of plan.appearances) {
    const ref = writeAppearance(doc, content, shaped);
    // The old rollover and down looks would show the old value.
    widget.dict.set(PDFName.of("AP"), doc.context.obj({ N: ref }));
  }
  const form = plan.acroForm;
  if (!form) return;
  // The flag makes viewers throw these appearances away; it goes once every
  // widget it covered can show itself.
  if (plan.needAppearances) {
    const buttonsDrawn = plan.widgets
      .filter((w) => w.kind === "checkbox" || w.kind === "radio")
      .every((w) => buttonDrawn(doc, w));
    if (buttonsDrawn && !plan.incomplete) form.delete(PDFName.of("NeedAppearances"));
  }
  // A hybrid form's XFA data would be shown instead of the new values.
  if (plan.entries.length > 0) form.delete(PDFName.of("XFA"));
}
