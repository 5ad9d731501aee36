// The widgets of one page as pdf.js describes them (`getAnnotations()`),
// turned into the page's plain records. pdf.js already joins the partial
// names, inherits /FT, /Ff, /V, /DA, /Q and /MaxLen, and reads /DA; what it
// gives is checked here, never trusted: the data comes from the file.
import { DEFAULT_APPEARANCE, type DefaultAppearance } from "../../core/defaultAppearance";
import { fieldKind, madeRadioState, normalRect, ordinals, type Rect } from "../../core/formField";
import type { ChoiceOption, WidgetRecord } from "../../core/formWidget";

type Data = Record<string, unknown>;

const str = (v: unknown): string | null => (typeof v === "string" ? v : null);
const num = (v: unknown, fallback = 0): number =>
  typeof v === "number" && Number.isFinite(v) ? v : fallback;

function appearanceOf(v: unknown): DefaultAppearance {
  if (!v || typeof v !== "object") return { ...DEFAULT_APPEARANCE };
  const d = v as Data;
  const c = d.fontColor;
  const rgb =
    c && typeof c === "object" && "length" in c && (c as ArrayLike<number>).length === 3
      ? Array.from(c as ArrayLike<number>, (x) => Math.min(1, Math.max(0, num(x) / 255)))
      : [0, 0, 0];
  const size = num(d.fontSize);
  return {
    font: str(d.fontName) || null,
    size: size > 0 ? size : 0,
    color: rgb as [number, number, number],
  };
}

function optionsOf(v: unknown): ChoiceOption[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((o) => {
    if (!o || typeof o !== "object") return [];
    const exportValue = str((o as Data).exportValue);
    const displayValue = str((o as Data).displayValue);
    if (exportValue === null) return [];
    return [{ exportValue, displayValue: displayValue ?? exportValue }];
  });
}

function valueOf(v: unknown): string | string[] | null {
  if (typeof v === "string") return v;
  if (Array.isArray(v)) return v.filter((x): x is string => typeof x === "string");
  return null;
}

function rotationOf(v: unknown): WidgetRecord["rotation"] {
  const r = ((Math.round(num(v) / 90) % 4) + 4) % 4;
  return (r * 90) as WidgetRecord["rotation"];
}

/** The widgets among `annotations` (one page's, in /Annots order) as records;
 * anything that is not a widget with a rectangle and a known type is left out. */
export function widgetRecords(pageIndex: number, annotations: readonly unknown[]): WidgetRecord[] {
  const found: Omit<WidgetRecord, "ordinal">[] = [];
  for (const raw of annotations) {
    if (!raw || typeof raw !== "object") continue;
    const a = raw as Data;
    if (a.subtype !== "Widget") continue;
    const flags = num(a.fieldFlags);
    const kind = fieldKind(str(a.fieldType), flags);
    const rect: Rect | null = Array.isArray(a.rect)
      ? normalRect(a.rect.map((v) => num(v, NaN)))
      : null;
    if (!kind || !rect) continue;
    const q = num(a.textAlignment);
    found.push({
      name: str(a.fieldName) ?? "",
      viewId: str(a.id) ?? "",
      pageIndex,
      rect,
      kind,
      flags,
      readOnly: a.readOnly === true,
      required: a.required === true,
      hidden: a.hidden === true,
      value: valueOf(a.fieldValue),
      onState: str(a.exportValue) ?? str(a.buttonValue),
      options: optionsOf(a.options),
      maxLen: Math.max(0, Math.floor(num(a.maxLen))),
      align: q === 1 || q === 2 ? q : 0,
      appearance: appearanceOf(a.defaultAppearanceData),
      tooltip: str(a.alternativeText) ?? "",
      border: a.borderColor ? Math.max(0, num((a.borderStyle as Data | null)?.width)) : 0,
      rotation: rotationOf(a.rotation),
      hasAppearance: a.hasAppearance === true,
    });
  }
  const order = ordinals(found.map((w) => w.name));
  return found.map((w, i) => {
    const ordinal = order[i]!;
    // A radio without looks of its own could not be chosen without a name.
    const onState =
      w.kind === "radio" && w.onState === null ? madeRadioState(pageIndex, ordinal) : w.onState;
    return { ...w, ordinal, onState };
  });
}
