// A form's fields as plain data, shared by the view that reads them, the
// screen that fills them and the writer that saves them: kinds and flags,
// inherited attributes, fully qualified names, and the key that finds a
// widget again in any copy of the document. Object numbers never take part:
// the host's repaired or decrypted copy of a file numbers its objects anew.

/** Field flags (/Ff), by bit. Bit 26 means RichText for a text field and
 * RadiosInUnison for a button. */
export const FieldFlag = {
  ReadOnly: 1 << 0,
  Required: 1 << 1,
  NoExport: 1 << 2,
  Multiline: 1 << 12,
  Password: 1 << 13,
  NoToggleToOff: 1 << 14,
  Radio: 1 << 15,
  Pushbutton: 1 << 16,
  Combo: 1 << 17,
  Edit: 1 << 18,
  Sort: 1 << 19,
  FileSelect: 1 << 20,
  MultiSelect: 1 << 21,
  DoNotSpellCheck: 1 << 22,
  DoNotScroll: 1 << 23,
  Comb: 1 << 24,
  RichText: 1 << 25,
  RadiosInUnison: 1 << 25,
  CommitOnSelChange: 1 << 26,
} as const;

export type FieldKind = "text" | "checkbox" | "radio" | "push" | "combo" | "list" | "signature";

const has = (ff: number, bit: number) => (ff & bit) !== 0;

/** The kind of a field of type `ft` (/FT: Tx, Btn, Ch, Sig) with flags `ff`;
 * null for a type this program does not know. */
export function fieldKind(ft: string | null | undefined, ff: number): FieldKind | null {
  switch (ft) {
    case "Tx":
      return "text";
    case "Btn":
      if (has(ff, FieldFlag.Pushbutton)) return "push";
      return has(ff, FieldFlag.Radio) ? "radio" : "checkbox";
    case "Ch":
      return has(ff, FieldFlag.Combo) ? "combo" : "list";
    case "Sig":
      return "signature";
    default:
      return null;
  }
}

/** How a text field takes and shows its text. */
export interface TextBehaviour {
  multiline: boolean;
  password: boolean;
  /** MaxLen equal cells, one character each; only for a single-line,
   * non-password, non-file field with a MaxLen. */
  comb: boolean;
  /** Refuses text beyond what the box shows. */
  doNotScroll: boolean;
  /** Holds a file's path: not filled by this program. */
  fileSelect: boolean;
  richText: boolean;
}

export function textBehaviour(ff: number, maxLen: number): TextBehaviour {
  const multiline = has(ff, FieldFlag.Multiline);
  const password = has(ff, FieldFlag.Password);
  const fileSelect = has(ff, FieldFlag.FileSelect);
  return {
    multiline,
    password,
    comb: has(ff, FieldFlag.Comb) && maxLen > 0 && !multiline && !password && !fileSelect,
    doNotScroll: has(ff, FieldFlag.DoNotScroll),
    fileSelect,
    richText: has(ff, FieldFlag.RichText),
  };
}

/** How a button group answers a click. */
export interface ButtonBehaviour {
  /** Widgets with the same on-state turn on and off together (radios only). */
  inUnison: boolean;
  /** Clicking the chosen radio leaves it on. */
  noToggleToOff: boolean;
}

export function buttonBehaviour(ff: number): ButtonBehaviour {
  const radio = has(ff, FieldFlag.Radio);
  return {
    inUnison: radio && has(ff, FieldFlag.RadiosInUnison),
    noToggleToOff: radio && has(ff, FieldFlag.NoToggleToOff),
  };
}

export interface ChoiceBehaviour {
  /** A combo box whose text may be typed. */
  editable: boolean;
  multiSelect: boolean;
}

export function choiceBehaviour(ff: number): ChoiceBehaviour {
  const combo = has(ff, FieldFlag.Combo);
  return {
    editable: combo && has(ff, FieldFlag.Edit),
    multiSelect: !combo && has(ff, FieldFlag.MultiSelect),
  };
}

/** A node of the field tree as a reader of any library sees it: its own
 * entries by key, its parent. */
export interface FieldNode<N> {
  own(node: N, key: string): unknown;
  parent(node: N): N | null;
}

/** The attributes a field takes from its ancestors when it lacks them. */
export const INHERITED = ["FT", "Ff", "V", "DV", "DA", "Q", "MaxLen", "DR", "Opt"] as const;

/** The node and its ancestors, nearest first; a /Parent cycle ends the chain. */
export function lineage<N>(tree: FieldNode<N>, node: N, limit = 64): N[] {
  const out: N[] = [];
  const seen = new Set<N>();
  let current: N | null = node;
  while (current !== null && !seen.has(current) && out.length < limit) {
    seen.add(current);
    out.push(current);
    current = tree.parent(current);
  }
  return out;
}

/** An attribute as the field has it: its own, else the nearest ancestor's. */
export function inherited<N>(tree: FieldNode<N>, node: N, key: string): unknown {
  for (const n of lineage(tree, node)) {
    const value = tree.own(n, key);
    if (value !== undefined && value !== null) return value;
  }
  return undefined;
}

/** The fully qualified name: the partial names (/T) from the root down, joined
 * by "."; nodes without a /T add nothing. */
export function fullName<N>(tree: FieldNode<N>, node: N): string {
  const parts: string[] = [];
  for (const n of lineage(tree, node)) {
    const t = tree.own(n, "T");
    if (typeof t === "string") parts.push(t);
  }
  return parts.reverse().join(".");
}

/** The field that holds the value of a widget: the widget itself when it
 * carries a /T, else its nearest ancestor that does (radio kids share their
 * group's value); the widget when none does. */
export function terminalField<N>(tree: FieldNode<N>, widget: N): N {
  return lineage(tree, widget).find((n) => typeof tree.own(n, "T") === "string") ?? widget;
}

/** [x1, y1, x2, y2] with x1 ≤ x2 and y1 ≤ y2, page units. */
export type Rect = [number, number, number, number];

export function normalRect(r: readonly number[]): Rect | null {
  if (r.length !== 4 || !r.every(Number.isFinite)) return null;
  const [a, b, c, d] = r as [number, number, number, number];
  return [Math.min(a, c), Math.min(b, d), Math.max(a, c), Math.max(b, d)];
}

/** What finds one widget in any copy of the document: its field's full name,
 * its page, its place among that page's widgets of the same name (in /Annots
 * order), and its rectangle. */
export interface WidgetKey {
  name: string;
  pageIndex: number;
  ordinal: number;
  rect: Rect;
}

/** How far a rectangle may move between two readings (rounding), page units. */
const RECT_SLACK = 0.01;

export function sameWidget(a: WidgetKey, b: WidgetKey): boolean {
  return (
    a.name === b.name &&
    a.pageIndex === b.pageIndex &&
    a.ordinal === b.ordinal &&
    a.rect.every((v, i) => Math.abs(v - b.rect[i]!) <= RECT_SLACK)
  );
}

/** The on-state a radio widget stands for when the file names none (no looks
 * of its own to name it): made from where the widget is, so the screen and
 * the writer give the same widget the same name. */
export function madeRadioState(pageIndex: number, ordinal: number): string {
  return `Choice${pageIndex + 1}.${ordinal + 1}`;
}

/** Gives each widget of a page its ordinal among the widgets of its name, in
 * the order given (the page's /Annots order). */
export function ordinals(names: readonly string[]): number[] {
  const seen = new Map<string, number>();
  return names.map((name) => {
    const n = seen.get(name) ?? 0;
    seen.set(name, n + 1);
    return n;
  });
}

/** A field's value as the screen sets it and the writer stores it: the text
 * of a text field or an editable combo; the on-state name of a check box or a
 * radio group ("Off" for none); the chosen export values of a choice field. */
export type FieldValue = string | readonly string[];

export const OFF = "Off";

/** One field's new value. For a radio group, `widget` says which widget was
 * chosen when several share an on-state without RadiosInUnison. */
export interface FieldEntry {
  name: string;
  value: FieldValue;
  widget?: WidgetKey;
}

/** Number of user-perceived characters, as MaxLen counts them. */
export function graphemeCount(text: string): number {
  let n = 0;
  for (const _ of graphemes(text)) n++;
  return n;
}

const graphemeSegmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/** The text's grapheme clusters with their UTF-16 offsets. */
export function* graphemes(text: string): Generator<{ start: number; end: number; text: string }> {
  for (const s of graphemeSegmenter.segment(text)) {
    yield { start: s.index, end: s.index + s.segment.length, text: s.segment };
  }
}

/** The text cut to `maxLen` grapheme clusters (0: no limit). */
export function limitGraphemes(text: string, maxLen: number): string {
  if (maxLen <= 0) return text;
  let n = 0;
  for (const g of graphemes(text)) {
    if (n === maxLen) return text.slice(0, g.start);
    n++;
  }
  return text;
}
