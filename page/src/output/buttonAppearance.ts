// On and off looks for a check box that came without its own (a form that
// left them to the viewer): the widget's background and border, and the mark
// /MK /CA names drawn as a path, so that no symbol font is needed and every
// viewer draws the same mark.
import { PDFDict, PDFName, PDFString, PDFHexString, type PDFDocument, type PDFRef } from "pdf-lib";
import { parseDefaultAppearance } from "../core/defaultAppearance";
import { pdfNumber } from "./model/glyphPositions";
import { widgetFrame, type WidgetFrame } from "./fieldAppearance";
import { entry, type FileWidget } from "./fieldLocate";

type Rgb = [number, number, number];

const rgb = (c: Rgb, op: "rg" | "RG") => `${c.map(pdfNumber).join(" ")} ${op}`;

/** The frame: background and border, as the text appearances draw them. */
function frameOps(f: WidgetFrame): string[] {
  const ops: string[] = [];
  if (f.background)
    ops.push(
      `q ${rgb(f.background, "rg")} 0 0 ${pdfNumber(f.width)} ${pdfNumber(f.height)} re f Q`,
    );
  if (f.borderColor && f.borderWidth > 0) {
    const b = f.borderWidth;
    ops.push(
      `q ${rgb(f.borderColor, "RG")} ${pdfNumber(b)} w ${pdfNumber(b / 2)} ${pdfNumber(b / 2)} ${pdfNumber(f.width - b)} ${pdfNumber(f.height - b)} re S Q`,
    );
  }
  return ops;
}

/** A closed polygon through `points` (unit square, y up) mapped into the box. */
function polygon(points: [number, number][], map: (x: number, y: number) => string): string {
  return points.map(([x, y], i) => `${map(x, y)} ${i === 0 ? "m" : "l"}`).join(" ") + " h f";
}

/** The mark's path in the middle of the box, a square of 60 % of its smaller side. */
function markOps(f: WidgetFrame, caption: string, radio: boolean, color: Rgb): string {
  const side = Math.min(f.width, f.height) * 0.6;
  const x0 = (f.width - side) / 2;
  const y0 = (f.height - side) / 2;
  const at = (x: number, y: number) => `${pdfNumber(x0 + x * side)} ${pdfNumber(y0 + y * side)}`;
  const fillColour = rgb(color, "rg");
  const strokeColour = rgb(color, "RG");
  const mark = caption || (radio ? "l" : "4");
  switch (mark) {
    case "l": {
      // A circle from four Bézier arcs.
      const k = 0.5523 * 0.5;
      return [
        fillColour,
        `${at(1, 0.5)} m`,
        `${at(1, 0.5 + k)} ${at(0.5 + k, 1)} ${at(0.5, 1)} c`,
        `${at(0.5 - k, 1)} ${at(0, 0.5 + k)} ${at(0, 0.5)} c`,
        `${at(0, 0.5 - k)} ${at(0.5 - k, 0)} ${at(0.5, 0)} c`,
        `${at(0.5 + k, 0)} ${at(1, 0.5 - k)} ${at(1, 0.5)} c f`,
      ].join(" ");
    }
    case "8":
      return `${strokeColour} ${pdfNumber(side * 0.15)} w ${at(0, 0)} m ${at(1, 1)} l ${at(0, 1)} m ${at(1, 0)} l S`;
    case "n":
      return `${fillColour} ${at(0, 0)} ${pdfNumber(side)} ${pdfNumber(side)} re f`;
    case "u":
      return `${fillColour} ${polygon(
        [
          [0.5, 0],
          [1, 0.5],
          [0.5, 1],
          [0, 0.5],
        ],
        at,
      )}`;
    case "H": {
      const star: [number, number][] = [];
      for (let i = 0; i < 10; i++) {
        const r = i % 2 === 0 ? 0.5 : 0.2;
        const a = Math.PI / 2 + (i * Math.PI) / 5;
        star.push([0.5 + r * Math.cos(a), 0.5 + r * Math.sin(a)]);
      }
      return `${fillColour} ${polygon(star, at)}`;
    }
    default:
      return `${strokeColour} ${pdfNumber(side * 0.15)} w 1 J 1 j ${at(0.1, 0.5)} m ${at(0.4, 0.15)} l ${at(0.9, 0.9)} l S`;
  }
}

function caption(doc: PDFDocument, w: FileWidget): string {
  const mk = entry(doc, w.dict, "MK");
  if (!(mk instanceof PDFDict)) return "";
  const ca = entry(doc, mk, "CA");
  return ca instanceof PDFString || ca instanceof PDFHexString ? ca.decodeText() : "";
}

function formStream(doc: PDFDocument, f: WidgetFrame, content: string): PDFRef {
  const matrix =
    f.rotation === 90
      ? [0, 1, -1, 0, f.height, 0]
      : f.rotation === 180
        ? [-1, 0, 0, -1, f.width, f.height]
        : f.rotation === 270
          ? [0, -1, 1, 0, 0, f.width]
          : [1, 0, 0, 1, 0, 0];
  return doc.context.register(
    doc.context.stream(content, {
      Type: "XObject",
      Subtype: "Form",
      BBox: [0, 0, f.width, f.height],
      Matrix: matrix,
      Resources: {},
    }),
  );
}

/** Gives a check box or radio widget on and off looks named `onState`,
 * replacing an /AP that had no look for the on state. */
export function writeButtonAppearance(doc: PDFDocument, w: FileWidget, onState: string): PDFName {
  const [x1, y1, x2, y2] = w.rect;
  const frame = widgetFrame(doc, w.dict, x2 - x1, y2 - y1);
  const { color } = parseDefaultAppearance(w.da);
  const frameContent = frameOps(frame).join("\n");
  const on = formStream(
    doc,
    frame,
    `${frameContent}\nq ${markOps(frame, caption(doc, w), w.kind === "radio", color)} Q\n`,
  );
  const off = formStream(doc, frame, `${frameContent}\n`);
  const name = PDFName.of(onState);
  const states = doc.context.obj({});
  states.set(name, on);
  states.set(PDFName.of("Off"), off);
  w.dict.set(PDFName.of("AP"), doc.context.obj({ N: states }));
  return name;
}
