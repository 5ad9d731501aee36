// The element a widget is filled with, by its kind: input (masked for a
// password), textarea, check box, radio, select (a combo box; an editable one
// is an input with a list of suggestions), a list box (select with rows,
// several chosen when the field allows). Each is named for screen readers by
// the field's tooltip, else its partial name, and keeps what the user may not change
// (read-only fields, MaxLen counted in characters as a reader sees them).
import {
  buttonBehaviour,
  choiceBehaviour,
  graphemeCount,
  limitGraphemes,
  OFF,
  sameWidget,
  textBehaviour,
  type FieldValue,
  type WidgetKey,
} from "../core/formField";
import type { FieldControl, FieldView } from "./fieldView";

let datalists = 0;

/** The name a screen reader gives the field: the widget's tooltip, else the
 * one the field or its parent holds (`named`, found by the host), else its
 * own part of the full name (a full name such as
 * "form1.page2.applicant.surname" is noise read aloud at every field).
 * Partial names hold no period. */
export function fieldLabel(record: { tooltip: string; name: string }, named?: string): string {
  const { tooltip, name } = record;
  if (tooltip.trim() !== "") return tooltip;
  if (named && named.trim() !== "") return named;
  return name.slice(name.lastIndexOf(".") + 1) || name;
}

/** Names the editor of `view` by the name the host found for its field. */
export function nameEditor(view: FieldView, named: string | undefined): void {
  view.editor.setAttribute("aria-label", fieldLabel(view.record, named));
}

const asText = (v: FieldValue | null): string =>
  v === null ? "" : typeof v === "string" ? v : (v[0] ?? "");

/** The text editors: MaxLen in grapheme clusters, an IME's composition let
 * finish first; each focus is a typing session of its own. */
function textEditor(layer: FieldControl, view: FieldView): HTMLElement {
  const r = view.record;
  const t = textBehaviour(r.flags, r.maxLen);
  const editor = t.multiline ? document.createElement("textarea") : document.createElement("input");
  if (editor instanceof HTMLInputElement) {
    editor.type = t.password ? "password" : "text";
    editor.autocomplete = "off";
  }
  editor.spellcheck = false;
  editor.readOnly = r.readOnly || t.fileSelect;
  let session = 0;
  let last = "";
  let composing = false;
  editor.addEventListener("focus", () => {
    session = layer.takeSession();
    last = editor.value;
  });
  editor.addEventListener("compositionstart", () => (composing = true));
  editor.addEventListener("compositionend", () => {
    composing = false;
    commit();
  });
  const commit = () => {
    if (r.maxLen > 0 && graphemeCount(editor.value) > r.maxLen) {
      const at = editor.selectionStart ?? editor.value.length;
      const cut = limitGraphemes(editor.value, r.maxLen);
      // Typing at the end keeps what fits; anything else is refused whole.
      const kept = graphemeCount(last) < r.maxLen && at >= editor.value.length ? cut : last;
      editor.value = kept;
      const caret = Math.min(at, kept.length);
      editor.setSelectionRange(caret, caret);
    }
    if (editor.value === last) return;
    last = editor.value;
    layer.set(r.name, editor.value, { session });
  };
  editor.addEventListener("input", () => {
    if (!composing) commit();
  });
  return editor;
}

function choiceEditor(layer: FieldControl, view: FieldView): HTMLElement {
  const r = view.record;
  const { editable, multiSelect } = choiceBehaviour(r.flags);
  if (editable) {
    const input = document.createElement("input");
    input.type = "text";
    input.autocomplete = "off";
    input.readOnly = r.readOnly;
    const list = document.createElement("datalist");
    list.id = `velloria-field-options-${++datalists}`;
    for (const o of r.options) {
      const option = document.createElement("option");
      option.value = o.displayValue;
      list.append(option);
    }
    view.el.append(list);
    input.setAttribute("list", list.id);
    let session = 0;
    input.addEventListener("focus", () => (session = layer.takeSession()));
    input.addEventListener("input", () => {
      const option = r.options.find((o) => o.displayValue === input.value);
      layer.set(r.name, option ? option.exportValue : input.value, { session });
    });
    return input;
  }
  const select = document.createElement("select");
  select.disabled = r.readOnly;
  if (r.kind !== "list") {
    // A closed select always shows an option: without this one, an empty
    // field would read as its first option and that option could not be
    // chosen (choosing what is shown changes nothing).
    const blank = document.createElement("option");
    blank.value = "";
    blank.hidden = true;
    blank.disabled = true;
    blank.dataset.blank = "true";
    select.append(blank);
  }
  for (const o of r.options) {
    const option = document.createElement("option");
    option.value = o.exportValue;
    option.textContent = o.displayValue;
    select.append(option);
  }
  if (r.kind === "list") {
    select.size = Math.max(2, r.options.length);
    select.multiple = multiSelect;
  }
  select.addEventListener("change", () => {
    const chosen = [...select.selectedOptions].map((o) => o.value);
    layer.set(r.name, select.multiple ? chosen : (chosen[0] ?? ""));
  });
  return select;
}

/** Moves to the next or previous radio of the same field and chooses it. */
function stepRadio(layer: FieldControl, view: FieldView, by: 1 | -1): void {
  const radios = layer
    .views(view.record.name)
    .filter((v) => !v.record.readOnly && v.record.onState !== null);
  const at = radios.indexOf(view);
  if (at < 0 || radios.length < 2) return;
  const next = radios[(at + by + radios.length) % radios.length]!;
  layer.set(next.record.name, next.record.onState!, { widget: keyOf(next) });
  next.editor.focus();
}

function keyOf(view: FieldView): WidgetKey {
  const { name, pageIndex, ordinal, rect } = view.record;
  return { name, pageIndex, ordinal, rect };
}

function buttonEditor(layer: FieldControl, view: FieldView): HTMLElement {
  const r = view.record;
  const input = document.createElement("input");
  input.type = r.kind === "radio" ? "radio" : "checkbox";
  input.disabled = r.readOnly;
  // The canvas draws nothing for a radio without looks of its own; its dot
  // is drawn here, as the saved copy will draw it.
  if (r.kind === "radio" && !r.hasAppearance) input.classList.add("own-look");
  const { noToggleToOff } = buttonBehaviour(r.flags);
  input.addEventListener("click", () => {
    const on = r.onState;
    if (on === null) return;
    const wasOn = input.dataset.on === "true";
    if (r.kind === "checkbox") layer.set(r.name, wasOn ? OFF : on);
    else if (wasOn && !noToggleToOff) layer.set(r.name, OFF);
    else layer.set(r.name, on, { widget: keyOf(view) });
    // What the field holds decides, not the click's own toggling.
    writeEditor(view, layer.current(r.name), layer.ctx.form.value(r.name)?.widget);
  });
  if (r.kind === "radio") {
    input.addEventListener("keydown", (e) => {
      const by =
        e.key === "ArrowDown" || e.key === "ArrowRight"
          ? 1
          : e.key === "ArrowUp" || e.key === "ArrowLeft"
            ? -1
            : 0;
      if (by === 0 || r.readOnly) return;
      e.preventDefault();
      stepRadio(layer, view, by);
    });
  }
  return input;
}

/** Builds the element that fills `view`'s widget. */
export function buildEditor(layer: FieldControl, view: FieldView): HTMLElement {
  const r = view.record;
  const editor =
    r.kind === "text"
      ? textEditor(layer, view)
      : r.kind === "checkbox" || r.kind === "radio"
        ? buttonEditor(layer, view)
        : choiceEditor(layer, view);
  editor.classList.add("field-editor");
  editor.setAttribute("aria-label", fieldLabel(view.record));
  if (r.required) editor.setAttribute("aria-required", "true");
  if (r.readOnly) editor.setAttribute("aria-readonly", "true");
  return editor;
}

/** Shows `value` in the editor of `view`. */
export function writeEditor(view: FieldView, value: FieldValue | null, chosen?: WidgetKey): void {
  const r = view.record;
  const editor = view.editor;
  if (
    editor instanceof HTMLInputElement &&
    (editor.type === "checkbox" || editor.type === "radio")
  ) {
    const v = asText(value);
    const on =
      v !== OFF &&
      v !== "" &&
      r.onState === v &&
      (!chosen || r.kind !== "radio" || sameWidget(chosen, r));
    editor.checked = on;
    editor.dataset.on = String(on);
    return;
  }
  if (editor instanceof HTMLSelectElement) {
    const chosenValues = new Set(value === null ? [] : typeof value === "string" ? [value] : value);
    const blank = editor.options[0];
    if (blank?.dataset.blank) {
      const match = [...editor.options].find((o) => !o.dataset.blank && chosenValues.has(o.value));
      (match ?? blank).selected = true;
      return;
    }
    for (const option of editor.options) option.selected = chosenValues.has(option.value);
    return;
  }
  if (editor instanceof HTMLInputElement && editor.list) {
    const v = asText(value);
    editor.value = r.options.find((o) => o.exportValue === v)?.displayValue ?? v;
    return;
  }
  if (editor instanceof HTMLInputElement || editor instanceof HTMLTextAreaElement) {
    editor.value = asText(value).replace(/\r\n?/g, "\n");
  }
}

/** The value the editor holds (what a test or a reader checks). */
export function readEditor(view: FieldView): FieldValue {
  const editor = view.editor;
  if (editor instanceof HTMLSelectElement) {
    const chosen = [...editor.selectedOptions].map((o) => o.value);
    return editor.multiple ? chosen : (chosen[0] ?? "");
  }
  if (editor instanceof HTMLInputElement && (editor.type === "checkbox" || editor.type === "radio"))
    return editor.checked ? (view.record.onState ?? OFF) : OFF;
  return (editor as HTMLInputElement).value;
}
