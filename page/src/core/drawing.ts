// A drawn signature as plain data, and the path its strokes make: the same
// midpoint spline on screen and in the saved file. The spline's control
// points lie between input points, so a curve never leaves the hull of what
// was drawn: no loop or bulge appears that the hand did not make, however
// sharp the turn.

import { utf8Decode, utf8Encode } from "./encoding";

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

/** A kept drawing read back, or null when it is not one (a damaged or
 * foreign file). Strokes are kept as flat [x, y, x, y, …] lists. */
export function readDrawnSignature(data: unknown): DrawnSignature | null {
  if (typeof data !== "object" || data === null) return null;
  const d = data as Record<string, unknown>;
  const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
  if (!Array.isArray(d.strokes) || d.strokes.length === 0 || d.strokes.length > 2000) return null;
  if (!finite(d.width) || !finite(d.height) || d.width <= 0 || d.height <= 0) return null;
  if (!finite(d.thickness) || d.thickness <= 0 || d.thickness > 50) return null;
  if (d.ink !== "black" && d.ink !== "blue") return null;
  const strokes: Point[][] = [];
  for (const flat of d.strokes) {
    if (!Array.isArray(flat) || flat.length < 2 || flat.length % 2 !== 0) return null;
    if (!flat.every(finite)) return null;
    const stroke: Point[] = [];
    for (let i = 0; i < flat.length; i += 2) stroke.push({ x: flat[i], y: flat[i + 1] });
    strokes.push(stroke);
  }
  return { strokes, width: d.width, height: d.height, thickness: d.thickness, ink: d.ink };
}

const num = (v: number): string => String(Math.round(v * 100) / 100);

/** An SVG path's `d` for the strokes. */
export function svgPath(strokes: readonly (readonly Point[])[]): string {
  const parts: string[] = [];
  for (const stroke of strokes) {
    for (const s of strokeSegments(stroke)) {
      if (s.op === "C")
        parts.push(
          `C${num(s.c1.x)} ${num(s.c1.y)} ${num(s.c2.x)} ${num(s.c2.y)} ${num(s.to.x)} ${num(s.to.y)}`,
        );
      else parts.push(`${s.op}${num(s.to.x)} ${num(s.to.y)}`);
    }
  }
  return parts.join("");
}

/** How a drawing placed as a picture begins: the picture store, the journal
 * and the writer know it by these bytes. */
export const DRAWING_SVG_START = '<svg xmlns="http://www.w3.org/2000/svg" data-velloria="drawing"';

/** A drawing as the picture an item shows: an SVG document whose path is
 * what the screen draws, carrying the strokes themselves (the file is written
 * from those, never from the SVG's path). */
export function drawingSvg(drawn: DrawnSignature): Uint8Array {
  const data = JSON.stringify({
    strokes: drawn.strokes.map((s) => s.flatMap((p) => [p.x, p.y])),
    width: drawn.width,
    height: drawn.height,
    thickness: drawn.thickness,
    ink: drawn.ink,
  });
  const svg =
    `${DRAWING_SVG_START} viewBox="0 0 ${drawn.width} ${drawn.height}"` +
    ` width="${drawn.width}" height="${drawn.height}">` +
    `<metadata>${data}</metadata>` +
    `<path d="${svgPath(drawn.strokes)}" fill="none" stroke="${INKS[drawn.ink]}"` +
    ` stroke-width="${drawn.thickness}" stroke-linecap="round" stroke-linejoin="round"/></svg>`;
  return utf8Encode(svg);
}

/** Whether `bytes` are a drawing made by drawingSvg. */
export function isDrawingSvg(bytes: Uint8Array): boolean {
  const start = DRAWING_SVG_START;
  if (bytes.length < start.length) return false;
  for (let i = 0; i < start.length; i++) if (bytes[i] !== start.charCodeAt(i)) return false;
  return true;
}

/** The drawing a drawingSvg picture carries, or null when the bytes are not one. */
export function drawingOfSvg(bytes: Uint8Array): DrawnSignature | null {
  if (!isDrawingSvg(bytes)) return null;
  const text = utf8Decode(bytes);
  if (text === null) return null;
  const match = /<metadata>([^<]*)<\/metadata>/.exec(text);
  if (!match) return null;
  try {
    return readDrawnSignature(JSON.parse(match[1]!));
  } catch {
    return null;
  }
}
