// A drawn signature as the content of a Form XObject: its strokes as cubic
// curves, stroked with round caps and joins (the default miter joins would
// spike out at every hairpin turn of a hand-drawn stroke). The form's space
// is the drawing's own, y upwards, so one form serves every placement.
import { INKS, strokeSegments, type DrawnSignature, type Point } from "../../core/drawing";
import { parseHexColor } from "./color";

const num = (v: number): string => {
  const r = Math.round(v * 1000) / 1000;
  return Object.is(r, -0) ? "0" : String(r);
};

/** The form's bounding box: the drawing's ink box. */
export function drawingBox(drawn: DrawnSignature): [number, number, number, number] {
  return [0, 0, drawn.width, drawn.height];
}

/** The matrix from the form's space to the unit square a placement maps. */
export function drawingToUnit(
  drawn: DrawnSignature,
): [number, number, number, number, number, number] {
  return [1 / drawn.width, 0, 0, 1 / drawn.height, 0, 0];
}

/** The form's content stream. Black is pure black (DeviceGray), so it prints
 * with black ink alone. */
export function drawingContent(drawn: DrawnSignature): string {
  const at = (p: Point) => `${num(p.x)} ${num(drawn.height - p.y)}`;
  const colour =
    drawn.ink === "black"
      ? "0 G"
      : (({ r, g, b }) => `${num(r)} ${num(g)} ${num(b)} RG`)(parseHexColor(INKS[drawn.ink]));
  const lines = ["q", "1 J 1 j", `${num(drawn.thickness)} w`, colour];
  for (const stroke of drawn.strokes) {
    for (const s of strokeSegments(stroke)) {
      if (s.op === "M") lines.push(`${at(s.to)} m`);
      else if (s.op === "L") lines.push(`${at(s.to)} l`);
      else lines.push(`${at(s.c1)} ${at(s.c2)} ${at(s.to)} c`);
    }
  }
  lines.push("S", "Q");
  return lines.join("\n");
}

/** What tells two drawings apart: the same drawing placed twice is one form. */
export function drawingKey(drawn: DrawnSignature): string {
  return JSON.stringify([drawn.width, drawn.height, drawn.thickness, drawn.ink, drawn.strokes]);
}
