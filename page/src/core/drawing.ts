// A drawn signature as plain data, and the path its strokes make: the same
// midpoint spline on screen and in the saved file. The spline's control
// points lie between input points, so a curve never leaves the hull of what
// was drawn: no loop or bulge appears that the hand did not make, however
// sharp the turn.

export interface Point {
  x: number;
  y: number;
}

/** The inks offered: black prints as pure black; blue marks the original. */
export const INKS = { black: "#000000", blue: "#1a3399" } as const;
export type Ink = keyof typeof INKS;

/** A drawn signature as it is kept and placed: strokes moved so the ink box
 * starts at 0,0 and rounded to tenths. */
export interface DrawnSignature {
  strokes: Point[][];
  width: number;
  height: number;
  thickness: number;
  ink: Ink;
}

export type Segment =
  { op: "M"; to: Point } | { op: "L"; to: Point } | { op: "C"; c1: Point; c2: Point; to: Point };

const mid = (a: Point, b: Point): Point => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
const mix = (a: Point, b: Point, wa: number, wb: number): Point => ({
  x: (wa * a.x + wb * b.x) / (wa + wb),
  y: (wa * a.y + wb * b.y) / (wa + wb),
});

/** The path of one stroke. One point is a line of no length, which round caps
 * draw as a dot (the dot over an i); two are a line; more are the quadratic
 * midpoint spline, written as cubics: from the midpoint before each inner
 * point to the midpoint after it, pulled towards the point. */
export function strokeSegments(points: readonly Point[]): Segment[] {
  if (points.length === 0) return [];
  const first = points[0]!;
  if (points.length === 1)
    return [
      { op: "M", to: first },
      { op: "L", to: first },
    ];
  if (points.length === 2)
    return [
      { op: "M", to: first },
      { op: "L", to: points[1]! },
    ];
  const segments: Segment[] = [
    { op: "M", to: first },
    { op: "L", to: mid(first, points[1]!) },
  ];
  for (let i = 1; i < points.length - 1; i++) {
    const before = points[i - 1]!;
    const at = points[i]!;
    const after = points[i + 1]!;
    segments.push({
      op: "C",
      c1: mix(before, at, 1, 5),
      c2: mix(at, after, 5, 1),
      to: mid(at, after),
    });
  }
  segments.push({ op: "L", to: points[points.length - 1]! });
  return segments;
}
