// One widget of a form as the view found it on its page: plain data for the
// screen (hit targets, editors, names for screen readers, Tab order) and the
// key that finds it again in the copy a save writes.
import type { DefaultAppearance } from "./defaultAppearance";
import type { FieldKind, Rect, WidgetKey } from "./formField";

export interface ChoiceOption {
  /** What /V holds when the option is chosen. */
  exportValue: string;
  /** What the list shows. */
  displayValue: string;
}

export interface WidgetRecord extends WidgetKey {
  /** The viewer's name for the widget in the document shown (never kept:
   * another copy of the file numbers its objects anew). */
  viewId: string;
  kind: FieldKind;
  /** /Ff, inherited. */
  flags: number;
  readOnly: boolean;
  required: boolean;
  /** Hidden or NoView: not shown, not in the Tab order. */
  hidden: boolean;
  /** The field's value in the file: text, on-state name, or chosen values. */
  value: string | string[] | null;
  /** A button widget's own on-state name. */
  onState: string | null;
  options: ChoiceOption[];
  /** 0: no limit. */
  maxLen: number;
  /** /Q: 0 left, 1 centre, 2 right. */
  align: 0 | 1 | 2;
  appearance: DefaultAppearance;
  /** /TU: the name a screen reader gives the field. */
  tooltip: string;
  /** The border's width where the widget has a border colour (/MK /BC), else
   * 0: the text stays inside it (as the writer's appearance has it). */
  border: number;
  /** /MK /R, degrees. */
  rotation: 0 | 90 | 180 | 270;
  /** The file draws the widget itself (/AP). */
  hasAppearance: boolean;
}

/** How a page orders its widgets for Tab (/Tabs): rows, columns, the
 * structure's order; absent means reading order (rows). */
export type TabsOrder = "R" | "C" | "S" | null;

/** Two boxes are on one row when their vertical middles are this close,
 * relative to the smaller height. */
const SAME_ROW = 0.5;

function sameBand(a: Rect, b: Rect, lo: 1 | 0, hi: 3 | 2): boolean {
  const mid = (r: Rect) => (r[lo] + r[hi]) / 2;
  const size = Math.min(a[hi] - a[lo], b[hi] - b[lo]);
  return Math.abs(mid(a) - mid(b)) <= Math.max(size * SAME_ROW, 1);
}

/** The indices of a page's widgets (given in /Annots order) in Tab order,
 * hidden widgets left out. Rows: top to bottom, left to right within a row;
 * columns: left to right, top to bottom within a column; structure: as
 * listed (the /Annots order follows the structure in the files that say S). */
export function tabOrder(
  rects: readonly { rect: Rect; hidden: boolean }[],
  tabs: TabsOrder,
): number[] {
  const shown = rects.map((w, i) => ({ ...w, i })).filter((w) => !w.hidden);
  if (tabs === "S") return shown.map((w) => w.i);
  const byColumns = tabs === "C";
  const sorted = [...shown].sort((a, b) =>
    byColumns
      ? a.rect[0] - b.rect[0] || b.rect[3] - a.rect[3]
      : b.rect[3] - a.rect[3] || a.rect[0] - b.rect[0],
  );
  // Gather bands (rows or columns) in order, then order within each.
  const bands: (typeof shown)[] = [];
  for (const w of sorted) {
    const band = bands.find((b) =>
      byColumns ? sameBand(b[0]!.rect, w.rect, 0, 2) : sameBand(b[0]!.rect, w.rect, 1, 3),
    );
    if (band) band.push(w);
    else bands.push([w]);
  }
  return bands.flatMap((band) =>
    band
      .sort((a, b) => (byColumns ? b.rect[3] - a.rect[3] : a.rect[0] - b.rect[0]))
      .map((w) => w.i),
  );
}
