// A drawn or typed signature as a PNG with transparency, for placing it as a
// picture item.
import type { SignatureContent } from "./model/kept";
import { INKS, svgPath } from "./model/strokes";

/** Pad px to picture px: a pad-sized signature comes out near 300 ppi at the
 * size it is placed. */
const SCALE = 4;
/** The typed name's size in the picture, px. */
const TYPED_PX = 160;

async function encode(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  canvas.width = canvas.height = 0;
  if (!blob) throw new Error("The web view could not encode the signature.");
  return new Uint8Array(await blob.arrayBuffer());
}

export async function signaturePng(content: SignatureContent): Promise<Uint8Array> {
  if (content.way === "picture") return content.picture.png;
  const canvas = document.createElement("canvas");
  const context = () => {
    const c = canvas.getContext("2d");
    if (!c) throw new Error("The web view could not make a drawing surface for the signature.");
    return c;
  };
  if (content.way === "draw") {
    const { drawn } = content;
    canvas.width = Math.max(1, Math.ceil(drawn.width * SCALE));
    canvas.height = Math.max(1, Math.ceil(drawn.height * SCALE));
    const c = context();
    c.scale(SCALE, SCALE);
    c.lineCap = "round";
    c.lineJoin = "round";
    c.lineWidth = drawn.thickness;
    c.strokeStyle = INKS[drawn.ink];
    c.stroke(new Path2D(svgPath(drawn.strokes)));
    return encode(canvas);
  }
  const { typed } = content;
  const font = `${TYPED_PX}px "${typed.family}"`;
  await document.fonts.load(font, typed.text);
  const measure = context();
  measure.font = font;
  const metrics = measure.measureText(typed.text);
  const ascent = Math.ceil(metrics.actualBoundingBoxAscent) + 4;
  const descent = Math.ceil(metrics.actualBoundingBoxDescent) + 4;
  const left = Math.ceil(metrics.actualBoundingBoxLeft) + 4;
  canvas.width = Math.max(1, left + Math.ceil(metrics.actualBoundingBoxRight) + 4);
  canvas.height = Math.max(1, ascent + descent);
  const c = context();
  c.font = font;
  c.fillStyle = INKS[typed.ink];
  c.fillText(typed.text, left, ascent);
  return encode(canvas);
}
