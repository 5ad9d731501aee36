// Ticks, crosses and dots as drawings: strokes the writer saves as vector
// paths, like a drawn signature. Each is drawn in a box of 10 units with
// round caps, so the two strokes of a tick or a cross meet cleanly.
import type { DrawnSignature, Point } from "../core/drawing";

export type Mark = "tick" | "cross" | "dot";

export const MARKS: readonly { mark: Mark; label: string; symbol: string }[] = [
  { mark: "tick", label: "Tick", symbol: "✓" },
  { mark: "cross", label: "Cross", symbol: "✗" },
  { mark: "dot", label: "Dot", symbol: "●" },
];

const PEN = 1.4;
const DOT = 4.5;

const SHAPES: Record<Mark, { strokes: Point[][]; pen: number }> = {
  tick: {
    strokes: [
      [
        { x: 0, y: 5.2 },
        { x: 3.4, y: 8.6 },
      ],
      [
        { x: 3.4, y: 8.6 },
        { x: 10, y: 0 },
      ],
    ],
    pen: PEN,
  },
  cross: {
    strokes: [
      [
        { x: 0, y: 0 },
        { x: 8.6, y: 8.6 },
      ],
      [
        { x: 8.6, y: 0 },
        { x: 0, y: 8.6 },
      ],
    ],
    pen: PEN,
  },
  // One point: a stroke of no length, which the round cap draws as a disc.
  dot: { strokes: [[{ x: 0, y: 0 }]], pen: DOT },
};

/** The mark as a drawing whose ink box starts at 0,0. */
export function markDrawing(mark: Mark): DrawnSignature {
  const { strokes, pen } = SHAPES[mark];
  const points = strokes.flat();
  const x0 = Math.min(...points.map((p) => p.x));
  const y0 = Math.min(...points.map((p) => p.y));
  const x1 = Math.max(...points.map((p) => p.x));
  const y1 = Math.max(...points.map((p) => p.y));
  const shift = (p: Point) => ({ x: p.x - x0 + pen / 2, y: p.y - y0 + pen / 2 });
  return {
    strokes: strokes.map((s) => s.map(shift)),
    width: x1 - x0 + pen,
    height: y1 - y0 + pen,
    thickness: pen,
    ink: "black",
  };
}

/** A mark's height on the page for text of `fontPt` points: a tick or a
 * cross as tall as a capital letter and a little more; a dot half that. */
export function markHeight(mark: Mark, fontPt: number): number {
  return mark === "dot" ? fontPt * 0.45 : fontPt * 0.8;
}
