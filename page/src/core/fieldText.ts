// What a text or choice widget shows for a value: its lines shaped by the
// host in the faces its /DA font asks for, placed by the one field layout.
// The screen draws these lines and the writer puts the same ones into the
// widget's appearance, so the two cannot drift apart.
import { faceRequest, type DefaultAppearance } from "./defaultAppearance";
import {
  alignedX,
  faceMetrics,
  layoutField,
  LIST_AUTO_SIZE,
  listRows,
  measuredClusters,
  type FieldBox,
  type FieldTextMode,
  type MeasuredParagraph,
} from "./fieldLayout";
import type { FaceInfo, FontHost, ShapedLine } from "./fontHost";
import {
  graphemes,
  limitGraphemes,
  textBehaviour,
  type FieldKind,
  type FieldValue,
} from "./formField";
import { valueLines } from "./pdfTextString";

/** The mark a password field shows per character. */
export const PASSWORD_MASK = "\u2022";

export interface TextOption {
  exportValue: string;
  display: string;
}

/** A widget as its text is laid out: everything but the value. */
export interface FieldTextRule {
  kind: FieldKind;
  flags: number;
  maxLen: number;
  align: 0 | 1 | 2;
  appearance: DefaultAppearance;
  /** The widget's own box (after /MK /R) and its border. */
  box: FieldBox;
  options: readonly TextOption[];
  /** A list box's first row shown (/TI). */
  topIndex: number;
}

export interface PlannedLine {
  text: string;
  shaped: ShapedLine;
  /** Width of the shaped line at the plan's size, page units. */
  width: number;
  /** Left end and baseline, in the box, y upwards. */
  x: number;
  baseline: number;
}

export interface FieldTextPlan {
  size: number;
  color: [number, number, number];
  /** [x, y, width, height] in the box, y upwards. */
  clip: [number, number, number, number];
  lines: PlannedLine[];
  /** A list box's chosen rows: [y, height]. */
  highlights: [number, number][];
  /** The faces the lines use, best match first. */
  faces: FaceInfo[];
  /** A character no installed face can draw, if any (nothing is planned then). */
  missing?: number;
}

const asList = (v: FieldValue | null): string[] =>
  v === null ? [] : typeof v === "string" ? [v] : [...v];

function shapedWidth(line: ShapedLine, faces: readonly FaceInfo[], size: number): number {
  let w = 0;
  for (const run of line.runs) {
    const upem = faces.find((f) => f.id === run.face)?.unitsPerEm ?? 1000;
    for (const g of run.glyphs) w += (g.ax / upem) * size;
  }
  return w;
}

function firstMissing(text: string, missing: ReadonlySet<number>): number | undefined {
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    if (missing.has(cp)) return cp;
  }
  return undefined;
}

/** The paragraphs a widget shows for `value`, and how they are laid out. */
function shownText(
  rule: FieldTextRule,
  value: FieldValue | null,
): { paragraphs: string[]; mode: FieldTextMode; rows: boolean } {
  if (rule.kind === "text") {
    const t = textBehaviour(rule.flags, rule.maxLen);
    let text = typeof value === "string" ? value : "";
    if (rule.maxLen > 0) text = limitGraphemes(text, rule.maxLen);
    if (t.password) text = [...graphemes(text)].map(() => PASSWORD_MASK).join("");
    if (t.multiline) return { paragraphs: valueLines(text), mode: "multiline", rows: false };
    return {
      paragraphs: [text.replace(/\r\n|\r|\n/g, " ")],
      mode: t.comb ? "comb" : "single",
      rows: false,
    };
  }
  if (rule.kind === "combo") {
    const chosen = asList(value)[0] ?? "";
    const option = rule.options.find((o) => o.exportValue === chosen);
    return { paragraphs: [option ? option.display : chosen], mode: "single", rows: false };
  }
  return { paragraphs: rule.options.map((o) => o.display), mode: "single", rows: true };
}

/** Lays out and shapes what a widget shows for `value`. */
export async function planFieldText(
  rule: FieldTextRule,
  value: FieldValue | null,
  host: FontHost,
): Promise<FieldTextPlan> {
  const { box, appearance: da } = rule;
  const plan: FieldTextPlan = {
    size: da.size,
    color: da.color,
    clip: [box.border, box.border, box.width - 2 * box.border, box.height - 2 * box.border],
    lines: [],
    highlights: [],
    faces: [],
  };
  const { paragraphs, mode, rows } = shownText(rule, value);
  const all = paragraphs.join("\n");
  const request = faceRequest(da.font);
  const list = await host.faces({ family: request.family, text: all === "" ? " " : all });
  plan.faces = list.faces;
  const missing = firstMissing(all, new Set(list.missing));
  if (missing !== undefined) return { ...plan, missing };
  const faceIds = list.faces.map((f) => f.id);
  const upem = (id: string) => list.faces.find((f) => f.id === id)?.unitsPerEm ?? 1000;
  const metrics = faceMetrics(list.faces);
  const shape = (text: string) => host.shape({ text, faces: faceIds, direction: "auto" });
  const place = async (text: string, x: (width: number) => number, baseline: number) => {
    if (text === "") return;
    const shaped = await shape(text);
    const width = shapedWidth(shaped, list.faces, plan.size);
    plan.lines.push({ text, shaped, width, x: x(width), baseline });
  };

  if (rows) {
    plan.size = da.size > 0 ? da.size : LIST_AUTO_SIZE;
    const selected = new Set(asList(value));
    const options = rule.options;
    for (const row of listRows(box, metrics, plan.size, options.length, rule.topIndex)) {
      const option = options[row.option]!;
      if (selected.has(option.exportValue)) plan.highlights.push([row.y, row.height]);
      await place(option.display, () => alignedX(box, 0, 0), row.baseline);
    }
    return plan;
  }

  const shapedParagraphs = await Promise.all(paragraphs.map((p) => (p === "" ? null : shape(p))));
  const measured: MeasuredParagraph[] = paragraphs.map((text, i) => ({
    text,
    clusters: shapedParagraphs[i] ? measuredClusters(text, shapedParagraphs[i]!, upem) : [],
  }));
  const layout = layoutField({
    box,
    metrics,
    size: da.size,
    align: rule.align,
    mode,
    maxLen: rule.maxLen,
    paragraphs: measured,
    rtl: shapedParagraphs[0]?.direction === "rtl",
  });
  plan.size = layout.size;
  plan.clip = layout.clip;
  for (const line of layout.lines) {
    const text = measured[line.paragraph]!.text.slice(line.start, line.end);
    // Each line is shaped on its own (its own bidi and joins); its measured
    // width places it again, so a line's alignment holds to the unit.
    const x =
      mode === "comb"
        ? (width: number) => line.x + line.width / 2 - width / 2
        : (width: number) => alignedX(box, rule.align, width);
    await place(text, x, line.baseline);
  }
  return plan;
}
