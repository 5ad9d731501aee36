// Where an item placed on a page lands in the page's default user space.
//
// Items are kept in page units: points of the page as shown, that is of its
// view box (its crop box clipped to its media box) turned clockwise by the
// page's rotation and scaled by its user unit, origin at the shown page's
// top-left corner, y downwards. Mapping back needs the view box's corner, the
// rotation, and the user unit (one PDF unit spans `userUnit` points).
import type { TextLines } from "../../core/itemRecord";

/** [llx, lly, urx, ury] in PDF units, normalised so that ll < ur. */
export type Box = readonly [number, number, number, number];
export type Rotation = 0 | 90 | 180 | 270;

export interface PageView {
  viewBox: Box;
  rotation: Rotation;
  /** Size of one PDF unit in points (1 unless the page says otherwise). */
  userUnit: number;
}

/** The raw page-dictionary values the view depends on, as read from the file
 * (after inheritance): anything malformed is tolerated. */
export interface RawPageBoxes {
  mediaBox: unknown;
  cropBox: unknown;
  rotate: unknown;
  userUnit: unknown;
}

const LETTER: Box = [0, 0, 612, 792];

/** Four finite numbers with a positive area, corners put in order; else null. */
export function normalizeBox(raw: unknown): Box | null {
  if (!Array.isArray(raw) || raw.length !== 4) return null;
  if (!raw.every((n) => typeof n === "number" && Number.isFinite(n))) return null;
  const [a, b, c, d] = raw as number[];
  const box: Box = [Math.min(a, c), Math.min(b, d), Math.max(a, c), Math.max(b, d)];
  return box[2] - box[0] > 0 && box[3] - box[1] > 0 ? box : null;
}

/** A /Rotate value as the viewer applies it: multiples of 90 folded into
 * 0..270; anything else counts as 0. */
export function normalizeRotation(raw: unknown): Rotation {
  if (typeof raw !== "number" || !Number.isInteger(raw) || raw % 90 !== 0) return 0;
  return (((raw % 360) + 360) % 360) as Rotation;
}

/** The box the viewer shows: the crop box clipped to the media box, or the
 * media box when there is no usable crop box or the two do not overlap. */
export function pageViewOf(raw: RawPageBoxes): PageView {
  const media = normalizeBox(raw.mediaBox) ?? LETTER;
  const crop = normalizeBox(raw.cropBox);
  let viewBox = media;
  if (crop) {
    const clipped: Box = [
      Math.max(crop[0], media[0]),
      Math.max(crop[1], media[1]),
      Math.min(crop[2], media[2]),
      Math.min(crop[3], media[3]),
    ];
    if (clipped[2] - clipped[0] > 0 && clipped[3] - clipped[1] > 0) viewBox = clipped;
  }
  const uu = raw.userUnit;
  return {
    viewBox,
    rotation: normalizeRotation(raw.rotate),
    userUnit: typeof uu === "number" && Number.isFinite(uu) && uu > 0 ? uu : 1,
  };
}

/** Size of the page as shown, in points: the view box turned and scaled by the
 * user unit. */
export function shownSize(view: PageView): { width: number; height: number } {
  const [x0, y0, x1, y1] = view.viewBox;
  const w = (x1 - x0) * view.userUnit;
  const h = (y1 - y0) * view.userUnit;
  return view.rotation % 180 === 0 ? { width: w, height: h } : { width: h, height: w };
}

type Vec = readonly [number, number];

/** The shown page's frame expressed in PDF units: where its top-left corner
 * lies, the PDF directions of "right" and "down" on screen, and how many PDF
 * units one page unit spans. */
interface Frame {
  origin: Vec;
  right: Vec;
  down: Vec;
  unitsPerPoint: number;
}

function frameOf(view: PageView): Frame {
  const [x0, y0, x1, y1] = view.viewBox;
  const unitsPerPoint = 1 / view.userUnit;
  switch (view.rotation) {
    case 90:
      return { origin: [x0, y0], right: [0, 1], down: [1, 0], unitsPerPoint };
    case 180:
      return { origin: [x1, y0], right: [-1, 0], down: [0, 1], unitsPerPoint };
    case 270:
      return { origin: [x1, y1], right: [0, -1], down: [-1, 0], unitsPerPoint };
    default:
      return { origin: [x0, y1], right: [1, 0], down: [0, -1], unitsPerPoint };
  }
}

/** origin + right·across + Σ down·d, summed in this order so that an unturned
 * page at the origin gives exactly x = left and y = H − top − … */
function at(f: Frame, across: number, downs: number[]): { x: number; y: number } {
  let x = f.origin[0] + f.right[0] * across;
  let y = f.origin[1] + f.right[1] * across;
  for (const d of downs) {
    x += f.down[0] * d;
    y += f.down[1] * d;
  }
  return { x, y };
}

/** Depth of the first baseline below a text item's top edge, and the distance
 * between baselines, both as multiples of the font size: what a save uses for
 * a text whose lines the screen did not measure. The on-screen line height of
 * text items is the same 1.25. */
export const ascentFactor = 0.9;
export const lineHeightFactor = 1.25;

/** Where a line box of lineHeightFactor puts the baseline of a face with
 * these vertical metrics (em, descent negative), as the style sheet lays it
 * out: half the leading above the face's ascent. A handwriting face's tall
 * ascent sits its letters lower than ascentFactor says. */
export function faceBaseline(ascent: number, descent: number): number {
  return (lineHeightFactor - (ascent - descent)) / 2 + ascent;
}

/** Measured lines, when both figures are finite and the step is positive. */
function usableLines(lines: TextLines | undefined): TextLines | null {
  if (!lines) return null;
  const { firstBaseline, lineStep } = lines;
  return Number.isFinite(firstBaseline) && Number.isFinite(lineStep) && lineStep > 0 ? lines : null;
}

/** An item's geometry on its page, page units. */
export type ItemGeometry =
  | {
      kind: "text";
      left: number;
      top: number;
      fontPt: number;
      lineCount: number;
      lines?: TextLines;
      /** Depth of the first baseline, em, where no lines were measured;
       * ascentFactor when not given. */
      baseline?: number;
    }
  | { kind: "image"; left: number; top: number; width: number; height: number };

export type ItemPlacement =
  | {
      kind: "text";
      /** Font size in PDF units. */
      size: number;
      /** Counter-clockwise turn of the text in the page, in degrees. */
      angle: Rotation;
      /** Start of each line's baseline. */
      baselines: { x: number; y: number }[];
    }
  | {
      kind: "image";
      /** The picture's lower-left corner as seen on screen. */
      x: number;
      y: number;
      /** Extent along the picture's own horizontal and vertical axes, in PDF units. */
      width: number;
      height: number;
      angle: Rotation;
    };

/** Where a text item's lines go. */
export type TextPlacement = Extract<ItemPlacement, { kind: "text" }>;

/** A text item as a save reads it: its place and font size, page units. */
export interface ShownText {
  left: number;
  top: number;
  fontPt: number;
  /** Where the screen put the lines, when it measured them. */
  lines?: TextLines;
}

/** `placeItem` for a shown text item of `lineCount` lines. */
export function placeText(
  view: PageView,
  item: ShownText,
  lineCount: number,
  baseline?: number,
): TextPlacement {
  const placed = placeItem(view, {
    kind: "text",
    left: item.left,
    top: item.top,
    fontPt: item.fontPt,
    lineCount,
    ...(item.lines ? { lines: item.lines } : {}),
    ...(baseline !== undefined && { baseline }),
  });
  if (placed.kind !== "text") throw new Error("A text item was placed as a picture.");
  return placed;
}

/** Maps an item from page units to the page's default user space so that it
 * lands where it was shown and reads upright on screen. */
export function placeItem(view: PageView, item: ItemGeometry): ItemPlacement {
  const f = frameOf(view);
  const k = f.unitsPerPoint;
  const across = item.left * k;
  const top = item.top * k;
  if (item.kind === "text") {
    const size = item.fontPt * k;
    const lines = Math.max(1, item.lineCount);
    const shown = usableLines(item.lines);
    const first = shown ? shown.firstBaseline * k : size * (item.baseline ?? ascentFactor);
    const step = shown ? shown.lineStep * k : size * lineHeightFactor;
    const baselines = Array.from({ length: lines }, (_, i) =>
      at(f, across, [top, first + step * i]),
    );
    return { kind: "text", size, angle: view.rotation, baselines };
  }
  const width = item.width * k;
  const height = item.height * k;
  const corner = at(f, across, [top, height]);
  return { kind: "image", x: corner.x, y: corner.y, width, height, angle: view.rotation };
}

/** A PDF transformation matrix [a b c d e f]. */
export type Matrix = readonly [number, number, number, number, number, number];

/** m1 applied after m2 (the PDF "m2 × m1" order: m2 maps first). */
export function multiply(m2: Matrix, m1: Matrix): Matrix {
  return [
    m2[0] * m1[0] + m2[1] * m1[2],
    m2[0] * m1[1] + m2[1] * m1[3],
    m2[2] * m1[0] + m2[3] * m1[2],
    m2[2] * m1[1] + m2[3] * m1[3],
    m2[4] * m1[0] + m2[5] * m1[2] + m1[4],
    m2[4] * m1[1] + m2[5] * m1[3] + m1[5],
  ];
}

const TURN: Record<Rotation, readonly [number, number]> = {
  0: [1, 0],
  90: [0, 1],
  180: [-1, 0],
  270: [0, -1],
};

/** The matrix that maps a picture's unit square to its placement on the page,
 * after `inner` has mapped the stored picture into the unit square (for a
 * picture whose file asks to be shown turned or mirrored). */
export function imageMatrix(
  p: Extract<ItemPlacement, { kind: "image" }>,
  inner: Matrix = [1, 0, 0, 1, 0, 0],
): Matrix {
  const [c, s] = TURN[p.angle];
  const placed: Matrix = [c * p.width, s * p.width, -s * p.height, c * p.height, p.x, p.y];
  return multiply(inner, placed);
}
