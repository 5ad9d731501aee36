// A drawn signature written as it was drawn: one Form XObject of stroked
// curves per drawing, shared by every placement of it in the document (the
// same initials on twenty pages are stored once), placed by a matrix.
import {
  PDFDocument,
  PDFName,
  PDFPage,
  PDFRef,
  concatTransformationMatrix,
  drawObject,
  popGraphicsState,
  pushGraphicsState,
} from "pdf-lib";
import type { DrawnSignature } from "../core/drawing";
import { drawingBox, drawingContent, drawingKey, drawingToUnit } from "./model/drawingStream";
import { imageMatrix, type ItemPlacement } from "./model/pageMapping";

const forms = new WeakMap<PDFDocument, Map<string, PDFRef>>();

function formOf(doc: PDFDocument, drawn: DrawnSignature): PDFRef {
  let byKey = forms.get(doc);
  if (!byKey) forms.set(doc, (byKey = new Map()));
  const key = drawingKey(drawn);
  let ref = byKey.get(key);
  if (!ref) {
    const stream = doc.context.flateStream(drawingContent(drawn), {
      Type: "XObject",
      Subtype: "Form",
      BBox: drawingBox(drawn),
      Resources: {},
    });
    ref = doc.context.register(stream);
    byKey.set(key, ref);
  }
  return ref;
}

/** Draws `drawn` into the box `placed` on `page`. */
export function drawDrawing(
  doc: PDFDocument,
  page: PDFPage,
  placed: Extract<ItemPlacement, { kind: "image" }>,
  drawn: DrawnSignature,
): void {
  const name: PDFName = page.node.newXObject("Sig", formOf(doc, drawn));
  page.pushOperators(
    pushGraphicsState(),
    concatTransformationMatrix(...imageMatrix(placed, drawingToUnit(drawn))),
    drawObject(name),
    popGraphicsState(),
  );
}
