// Where a widget's appearance lands when it is drawn into the page content
// instead of by the viewer as an annotation.
//
// A viewer draws an annotation's appearance so that its bounding box, turned
// by the appearance's own matrix, fills the annotation's rectangle exactly;
// the box is not a clip there, and the matrix only decides the appearance's
// turn and mirror, never its size. Drawn as a form XObject, the same stream
// gets its matrix applied again by `Do` and nothing more, so the page content
// must set up the rest: the transformed box's corners mapped onto the
// rectangle. An annotation that keeps upright on a turned page (NoRotate) is
// turned back about its rectangle's upper-left corner, as viewers show it.
import { multiply, type Box, type Matrix, type Rotation } from "./pageMapping";

export const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

/** The annotation flags (/F) a flattening reads. */
export const AnnotationFlag = {
  Hidden: 1 << 1,
  Print: 1 << 2,
  NoRotate: 1 << 4,
  NoView: 1 << 5,
} as const;

/** A viewer draws the annotation on screen. */
export function shownOnScreen(flags: number): boolean {
  return (flags & (AnnotationFlag.Hidden | AnnotationFlag.NoView)) === 0;
}

/** A printer prints the annotation. */
export function printed(flags: number): boolean {
  return (flags & AnnotationFlag.Print) !== 0 && (flags & AnnotationFlag.Hidden) === 0;
}

export interface AppearanceGeometry {
  /** The appearance stream's /BBox, corners in order. */
  bbox: Box;
  /** The appearance stream's /Matrix (identity when it has none). */
  matrix: Matrix;
  /** The annotation's /Rect, corners in order. */
  rect: Box;
  /** The page's /Rotate. */
  pageRotation: Rotation;
  /** The annotation's NoRotate flag. */
  noRotate: boolean;
}

export interface PlacedAppearance {
  /** The matrix to set (`cm`) before drawing the appearance with `Do`. */
  cm: Matrix;
  /** The part of the page the appearance covers, in default user space. */
  covers: Box;
}

export function transformPoint(m: Matrix, x: number, y: number): [number, number] {
  return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
}

/** The smallest upright box holding `box` transformed by `m`. */
export function transformBox(m: Matrix, box: Box): Box {
  const corners = [
    transformPoint(m, box[0], box[1]),
    transformPoint(m, box[2], box[1]),
    transformPoint(m, box[0], box[3]),
    transformPoint(m, box[2], box[3]),
  ];
  const xs = corners.map((c) => c[0]);
  const ys = corners.map((c) => c[1]);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

/** cos and sin of a counter-clockwise turn by a multiple of 90°, exactly. */
const TURN: Record<Rotation, readonly [number, number]> = {
  0: [1, 0],
  90: [0, 1],
  180: [-1, 0],
  270: [0, -1],
};

/** The matrix and place of an appearance drawn into the page; null when it
 * cannot be drawn (its box, transformed, has no width or height). */
export function placeAppearance(g: AppearanceGeometry): PlacedAppearance | null {
  const t = transformBox(g.matrix, g.bbox);
  const tw = t[2] - t[0];
  const th = t[3] - t[1];
  if (!(tw > 0 && th > 0) || !Number.isFinite(tw) || !Number.isFinite(th)) return null;
  const w = g.rect[2] - g.rect[0];
  const h = g.rect[3] - g.rect[1];
  // The transformed box onto the rectangle's size, its lower-left at the origin.
  const fit: Matrix = [w / tw, 0, 0, h / th, (-t[0] * w) / tw, (-t[1] * h) / th];
  // Then turned (for NoRotate on a turned page: the page turns clockwise on
  // screen, so the appearance turns the other way) and moved so that its
  // upper-left corner (0, h) lands on the rectangle's upper-left corner.
  const [c, s] = TURN[g.noRotate ? g.pageRotation : 0];
  const turn: Matrix = [c, s, -s, c, g.rect[0] + s * h, g.rect[3] - c * h];
  const cm = multiply(fit, turn);
  return { cm, covers: transformBox(turn, [0, 0, w, h]) };
}

/** Whether two boxes share some area (touching edges do not count). */
export function boxesOverlap(a: Box, b: Box): boolean {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

/** A /Matrix as written: six finite numbers, else the identity. */
export function matrixOf(raw: unknown): Matrix {
  if (!Array.isArray(raw) || raw.length !== 6) return IDENTITY;
  if (!raw.every((n) => typeof n === "number" && Number.isFinite(n))) return IDENTITY;
  return raw as unknown as Matrix;
}
