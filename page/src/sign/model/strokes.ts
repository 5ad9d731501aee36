// A drawn signature as the pad takes it in: points thinned as they come,
// then the shared midpoint spline through them (core/drawing.ts).
import {
  INKS,
  readDrawnSignature,
  strokeSegments,
  svgPath,
  type DrawnSignature,
  type Ink,
  type Point,
} from "../../core/drawing";

export {
  INKS,
  readDrawnSignature,
  strokeSegments,
  svgPath,
  type DrawnSignature,
  type Ink,
  type Point,
};
export type { Segment } from "../../core/drawing";

/** Points closer than this (pad px) to the last one kept add nothing but
 * noise, and give the spline control points that wobble. */
export const MIN_POINT_DISTANCE = 2;

/** Adds `p` to `stroke` unless it lies closer than MIN_POINT_DISTANCE to the
 * last point kept; says whether it was added. Coordinates are rounded to
 * tenths of a px: finer is beyond any pointer, and the numbers stay short. */
export function addPoint(stroke: Point[], p: Point): boolean {
  const q = { x: Math.round(p.x * 10) / 10, y: Math.round(p.y * 10) / 10 };
  const last = stroke[stroke.length - 1];
  if (last && Math.hypot(q.x - last.x, q.y - last.y) < MIN_POINT_DISTANCE) return false;
  stroke.push(q);
  return true;
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The box the ink covers: the points (the spline stays within them), grown
 * by half the pen's width; null without a point. */
export function inkBox(strokes: readonly (readonly Point[])[], thickness: number): Box | null {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const stroke of strokes)
    for (const p of stroke) {
      x0 = Math.min(x0, p.x);
      y0 = Math.min(y0, p.y);
      x1 = Math.max(x1, p.x);
      y1 = Math.max(y1, p.y);
    }
  if (x0 === Infinity) return null;
  const half = thickness / 2;
  return { x: x0 - half, y: y0 - half, width: x1 - x0 + thickness, height: y1 - y0 + thickness };
}

/** The pen widths offered, pad px. */
export const THICKNESSES = { thin: 1.5, medium: 2.5, thick: 4 } as const;
export type Thickness = keyof typeof THICKNESSES;

export function drawnSignature(
  strokes: readonly (readonly Point[])[],
  thickness: Thickness,
  ink: Ink,
): DrawnSignature | null {
  const width = THICKNESSES[thickness];
  const box = inkBox(strokes, width);
  if (!box) return null;
  const r = (v: number) => Math.round(v * 10) / 10;
  return {
    strokes: strokes
      .filter((s) => s.length > 0)
      .map((s) => s.map((p) => ({ x: r(p.x - box.x), y: r(p.y - box.y) }))),
    width: r(box.width),
    height: r(box.height),
    thickness: width,
    ink,
  };
}

/** The drawing as kept: strokes as flat number lists. */
export function keptDrawing(signature: DrawnSignature): Record<string, unknown> {
  return {
    strokes: signature.strokes.map((s) => s.flatMap((p) => [p.x, p.y])),
    width: signature.width,
    height: signature.height,
    thickness: signature.thickness,
    ink: signature.ink,
  };
}
