import { describe, expect, it } from "vitest";
import {
  addPoint,
  drawnSignature,
  inkBox,
  keptDrawing,
  readDrawnSignature,
  strokeSegments,
  svgPath,
  type Point,
  type Segment,
} from "../../page/src/sign/model/strokes";

/** Points along the drawn path, cubics sampled finely. */
function sampled(segments: Segment[]): Point[] {
  const out: Point[] = [];
  let at: Point = { x: NaN, y: NaN };
  for (const s of segments) {
    if (s.op !== "C") {
      out.push(s.to);
      at = s.to;
      continue;
    }
    for (let t = 0; t <= 1; t += 1 / 64) {
      const u = 1 - t;
      out.push({
        x: u * u * u * at.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.to.x,
        y: u * u * u * at.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y + t * t * t * s.to.y,
      });
    }
    at = s.to;
  }
  return out;
}

const pts = (...xy: number[]): Point[] =>
  Array.from({ length: xy.length / 2 }, (_, i) => ({ x: xy[2 * i]!, y: xy[2 * i + 1]! }));

describe("points taken from the pointer", () => {
  it.each([
    [{ x: 11.9, y: 10 }, false], // 1.9 px: noise
    [{ x: 10, y: 11.94 }, false], // taken as 11.9
    [{ x: 12, y: 10 }, true], // exactly 2 px
    [{ x: 11.5, y: 11.5 }, true], // 2.12 px on the diagonal
  ])("after (10,10), %o is kept: %s", (p, kept) => {
    const stroke = [{ x: 10, y: 10 }];
    expect(addPoint(stroke, p)).toBe(kept);
    expect(stroke.length).toBe(kept ? 2 : 1);
  });

  it("keeps the first point of a stroke whatever it is", () => {
    const stroke: Point[] = [];
    expect(addPoint(stroke, { x: 0.04, y: 0.06 })).toBe(true);
    expect(stroke).toEqual([{ x: 0, y: 0.1 }]);
  });
});

describe("the smoothed path", () => {
  const shapes: [string, Point[]][] = [
    // Three hairpin turns of about 170°: the point of each must not spike out.
    ["a hairpin Z", pts(0, 0, 100, 4, 0, 8, 100, 12, 0, 16, 100, 20)],
    ["a loop", pts(50, 0, 80, 10, 90, 40, 60, 60, 30, 50, 35, 20, 70, 25, 110, 60)],
    ["a zig-zag with uneven steps", pts(0, 0, 3, 40, 6, 0, 40, 41, 41, 0, 90, 40)],
  ];

  it.each(shapes)("of %s stays within the box of what was drawn", (_, points) => {
    const box = inkBox([points], 0)!;
    for (const p of sampled(strokeSegments(points))) {
      expect(p.x).toBeGreaterThanOrEqual(box.x - 1e-9);
      expect(p.x).toBeLessThanOrEqual(box.x + box.width + 1e-9);
      expect(p.y).toBeGreaterThanOrEqual(box.y - 1e-9);
      expect(p.y).toBeLessThanOrEqual(box.y + box.height + 1e-9);
    }
  });

  it.each(shapes)("of %s starts and ends where the stroke did", (_, points) => {
    const path = sampled(strokeSegments(points));
    expect(path[0]).toEqual(points[0]);
    expect(path[path.length - 1]).toEqual(points[points.length - 1]);
  });

  it.each([
    ["a click", pts(5, 5), "M5 5L5 5"], // a line of no length: round caps make it a dot
    ["a short dash", pts(5, 5, 9, 5), "M5 5L9 5"],
    ["three points", pts(0, 0, 6, 6, 12, 0), "M0 0L3 3C5 5 7 5 9 3L12 0"],
  ])("of %s is %s", (_, points, d) => {
    expect(svgPath([points])).toBe(d);
  });

  it("joins strokes as separate subpaths", () => {
    expect(svgPath([pts(0, 0), pts(10, 10, 20, 10)])).toBe("M0 0L0 0M10 10L20 10");
  });
});

describe("a drawing kept", () => {
  it("is moved to its ink box, grown by half the pen", () => {
    const drawn = drawnSignature([pts(110, 50, 150, 70), pts(130, 90)], "thick", "blue")!;
    expect(drawn).toEqual({
      strokes: [pts(2, 2, 42, 22), pts(22, 42)],
      width: 44,
      height: 44,
      thickness: 4,
      ink: "blue",
    });
    expect(readDrawnSignature(keptDrawing(drawn))).toEqual(drawn);
  });

  it("is nothing without a point", () => {
    expect(drawnSignature([], "thin", "black")).toBeNull();
    expect(drawnSignature([[]], "thin", "black")).toBeNull();
  });

  const good = { strokes: [[1, 2, 3, 4]], width: 10, height: 5, thickness: 2, ink: "black" };
  it.each([
    ["not an object", "strokes"],
    ["no strokes", { ...good, strokes: [] }],
    ["an odd number of coordinates", { ...good, strokes: [[1, 2, 3]] }],
    ["a coordinate that is no number", { ...good, strokes: [[1, "2"]] }],
    ["no size", { ...good, width: 0 }],
    ["an ink not offered", { ...good, ink: "red" }],
    ["an absurd pen", { ...good, thickness: 500 }],
  ])("read back with %s is refused", (_, data) => {
    expect(readDrawnSignature(data)).toBeNull();
  });
});
