// A text or choice widget's normal appearance, written by this program: a
// Form XObject with the widget's background and border, then the variable
// text (/Tx BMC … EMC) drawn with the same shaped, subset composite fonts as
// text items, clipped to the inside of the border.
import {
  PDFArray,
  PDFDict,
  PDFName,
  PDFNumber,
  beginMarkedContent,
  beginText,
  clip,
  endMarkedContent,
  endPath,
  endText,
  fill,
  popGraphicsState,
  pushGraphicsState,
  rectangle,
  setFillingRgbColor,
  setLineWidth,
  setStrokingRgbColor,
  setTextMatrix,
  stroke,
  type PDFDocument,
  type PDFOperator,
  type PDFRef,
} from "pdf-lib";
import type { EmbeddedFont } from "./compositeFont";
import { entry } from "./fieldLocate";
import { lineOperators, type ShapedRequest, type ShapedTexts, type TextState } from "./shapedText";

type Rgb = [number, number, number];

/** The widget's box in its own units and how it is turned on the page. */
export interface WidgetFrame {
  width: number;
  height: number;
  /** /MK /R. */
  rotation: 0 | 90 | 180 | 270;
  background: Rgb | null;
  borderColor: Rgb | null;
  borderWidth: number;
}

/** One line to draw: a shaped request placed at (x, baseline). */
export interface PlacedLine {
  request: ShapedRequest;
  x: number;
  baseline: number;
}

export interface AppearanceContent {
  frame: WidgetFrame;
  size: number;
  color: Rgb;
  clip: [number, number, number, number];
  lines: PlacedLine[];
  /** Rows drawn on the selection colour first (list boxes): [y, height]. */
  highlights: [number, number][];
}

/** The selection colour list boxes are drawn with (as other writers use). */
const HIGHLIGHT: Rgb = [0.600006, 0.756866, 0.854904];

function colourOf(values: number[]): Rgb | null {
  const c = values.map((v) => Math.min(1, Math.max(0, v)));
  if (c.length === 1) return [c[0]!, c[0]!, c[0]!];
  if (c.length === 3) return [c[0]!, c[1]!, c[2]!];
  if (c.length === 4) {
    const [C, M, Y, K] = c as [number, number, number, number];
    return [1 - Math.min(1, C + K), 1 - Math.min(1, M + K), 1 - Math.min(1, Y + K)];
  }
  return null;
}

function numbers(doc: PDFDocument, obj: unknown): number[] {
  if (!(obj instanceof PDFArray)) return [];
  return obj
    .asArray()
    .map((v) => doc.context.lookup(v))
    .map((v) => (v instanceof PDFNumber ? v.asNumber() : NaN))
    .filter(Number.isFinite);
}

/** The frame a widget of `rect` width × height has, from its /MK and /BS. */
export function widgetFrame(
  doc: PDFDocument,
  widget: PDFDict,
  rectWidth: number,
  rectHeight: number,
): WidgetFrame {
  const mk = entry(doc, widget, "MK");
  const mkDict = mk instanceof PDFDict ? mk : null;
  const rotRaw = mkDict ? entry(doc, mkDict, "R") : undefined;
  const rot = rotRaw instanceof PDFNumber ? ((Math.round(rotRaw.asNumber() / 90) % 4) + 4) % 4 : 0;
  const rotation = (rot * 90) as WidgetFrame["rotation"];
  const background = mkDict ? colourOf(numbers(doc, entry(doc, mkDict, "BG"))) : null;
  const borderColor = mkDict ? colourOf(numbers(doc, entry(doc, mkDict, "BC"))) : null;
  let borderWidth = 0;
  if (borderColor) {
    const bs = entry(doc, widget, "BS");
    const w = bs instanceof PDFDict ? entry(doc, bs, "W") : undefined;
    const border = numbers(doc, entry(doc, widget, "Border"));
    borderWidth = w instanceof PDFNumber ? w.asNumber() : border.length >= 3 ? border[2]! : 1;
  }
  const turned = rotation === 90 || rotation === 270;
  return {
    width: turned ? rectHeight : rectWidth,
    height: turned ? rectWidth : rectHeight,
    rotation,
    background,
    borderColor,
    borderWidth: Math.max(0, borderWidth),
  };
}

/** The /Matrix that turns the box onto the widget's rectangle. */
function rotationMatrix(f: WidgetFrame): number[] {
  switch (f.rotation) {
    case 90:
      return [0, 1, -1, 0, f.height, 0];
    case 180:
      return [-1, 0, 0, -1, f.width, f.height];
    case 270:
      return [0, -1, 1, 0, 0, f.width];
    default:
      return [1, 0, 0, 1, 0, 0];
  }
}

/** Writes the appearance stream and gives its reference. */
export function writeAppearance(
  doc: PDFDocument,
  content: AppearanceContent,
  shaped: ShapedTexts,
): PDFRef {
  const { frame: f } = content;
  const fonts = new Map<string, { name: PDFName; font: EmbeddedFont }>();
  const nameOf = (faceId: string, font: EmbeddedFont) => {
    let known = fonts.get(faceId);
    if (!known) {
      known = { name: PDFName.of(`FV${fonts.size}`), font };
      fonts.set(faceId, known);
    }
    return known.name;
  };
  const ops: PDFOperator[] = [];
  if (f.background) {
    ops.push(
      pushGraphicsState(),
      setFillingRgbColor(...f.background),
      rectangle(0, 0, f.width, f.height),
      fill(),
      popGraphicsState(),
    );
  }
  if (f.borderColor && f.borderWidth > 0) {
    const b = f.borderWidth;
    ops.push(
      pushGraphicsState(),
      setStrokingRgbColor(...f.borderColor),
      setLineWidth(b),
      rectangle(b / 2, b / 2, f.width - b, f.height - b),
      stroke(),
      popGraphicsState(),
    );
  }
  ops.push(beginMarkedContent("Tx"), pushGraphicsState());
  ops.push(rectangle(...content.clip), clip(), endPath());
  for (const [y, h] of content.highlights) {
    ops.push(
      setFillingRgbColor(...HIGHLIGHT),
      rectangle(f.borderWidth, y, f.width - 2 * f.borderWidth, h),
      fill(),
    );
  }
  const drawn = content.lines
    .map((l) => ({ ...l, prepared: shaped.lines.get(l.request) }))
    .filter((l) => l.prepared && l.prepared.shaped.runs.some((r) => r.glyphs.length > 0));
  if (drawn.length > 0) {
    ops.push(beginText(), setFillingRgbColor(...content.color));
    const state: TextState = { rise: 0, font: null };
    for (const line of drawn) {
      ops.push(setTextMatrix(1, 0, 0, 1, line.x, line.baseline));
      ops.push(...lineOperators(line.prepared!, shaped, content.size, nameOf, state));
    }
    ops.push(endText());
  }
  ops.push(popGraphicsState(), endMarkedContent());

  const fontDict = doc.context.obj({});
  for (const { name, font } of fonts.values()) fontDict.set(name, font.ref);
  const stream = doc.context.formXObject(ops, {
    BBox: [0, 0, f.width, f.height],
    Matrix: rotationMatrix(f),
    Resources: { Font: fontDict },
  });
  return doc.context.register(stream);
}
