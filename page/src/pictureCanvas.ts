// Drawing a picture onto a canvas and encoding it again: a picture placed in a
// kind the document writer cannot embed, and a picture reduced for a save.

/** `source` drawn at `width` × `height` and encoded as `type` (PNG keeps the
 * transparency; `quality` is JPEG's). */
export async function encodeCanvas(
  source: CanvasImageSource,
  width: number,
  height: number,
  type: "image/png" | "image/jpeg",
  quality?: number,
): Promise<Uint8Array> {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("The web view could not make a drawing surface for the picture.");
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(source, 0, 0, width, height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, quality));
  canvas.width = canvas.height = 0; // the pixels go now, not at the next collection
  if (!blob) throw new Error("The web view could not encode the picture.");
  return new Uint8Array(await blob.arrayBuffer());
}
